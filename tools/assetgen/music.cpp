// General MIDI music from the note data in art/music/*.song: one file per
// intensity, each looping the song's chord progression with the parts that
// the intensity calls for.
#include "music.h"

#include "recipe.h"

#include <algorithm>
#include <map>

namespace ag
{

namespace
{

// Goes into the file header as the time division. The beat fractions used below, such as a quarter
// (120), a third (160) and two fifths (192), all come out as whole ticks.
constexpr int kTicks = 480; // per quarter note
constexpr int kIntensities = 5;

struct Note
{
    // A rest still uses up its beats: Perform moves the time on and only leaves out the sound.
    int pitch = -1; // -1 rest
    double beats = 1;
};

struct Chord
{
    int root = 0;           // MIDI pitch class 0..11
    // Must not be empty, since ChordPitch divides by its size. Indices past the last tone wrap
    // into the next octave.
    std::vector<int> tones; // semitones above the root
    double beats = 4;
};

struct Part
{
    std::string name, style;
    // The channel is held as 0 to 15, one less than the number in the song file.
    int channel = 0, program = 0, velocity = 90, octave = 3, pan = 64, reverb = 40;
    int from = 1, to = 5; // intensities
};

struct Event
{
    long tick;
    // Tempo and metre use -2, channel setup -1, note-offs 0 and note-ons 1. If a note-on came
    // first, the end of the previous note could cut off a repeat of the same pitch.
    int order; // note-offs before note-ons at the same tick
    std::vector<unsigned char> bytes;
};

// Reads the letter at s[i] and leaves i on the first character after the accidentals, where the
// caller goes on with the octave or chord quality. Case matters: 'B' is a note and 'b' a flat, so
// "Bb" is 11 - 1 = 10.
int PitchClass(const Statement& st, const std::string& s, size_t& i)
{
    static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    if (i >= s.size() || base.count(s[i]) == 0)
        st.Fail("bad note name: " + s);
    int pc = base.at(s[i++]);
    while (i < s.size() && (s[i] == 's' || s[i] == 'b'))
        pc += s[i++] == 's' ? 1 : -1;
    // A step over either end wraps round: Cb gives -1 and so 11, Bs gives 12 and so 0.
    return (pc + 12) % 12;
}

// "E4:1.5", "Fs4:1" (s: sharp, b: flat), "R:0.5"
Note ParseNote(const Statement& st, const std::string& word)
{
    size_t colon = word.find(':');
    if (colon == std::string::npos)
        st.Fail("note needs :beats: " + word);
    Note n;
    std::string head = word.substr(0, colon);
    n.beats = std::atof(word.c_str() + colon + 1);
    // atof returns 0 for text that is not a number, so the lower bound catches that too.
    if (n.beats <= 0 || n.beats > 32)
        st.Fail("bad note length: " + word);
    // Rests leave here, after the length check, with the pitch still at -1.
    if (head == "R")
        return n;
    size_t i = 0;
    int pc = PitchClass(st, head, i);
    if (i >= head.size())
        st.Fail("note needs an octave: " + word);
    int octave = std::atoi(head.c_str() + i);
    // Octave 4 starts at 60, so "E4" becomes 12 * 5 + 4 = 64.
    n.pitch = 12 * (octave + 1) + pc;
    if (n.pitch < 0 || n.pitch > 127)
        st.Fail("note out of range: " + word);
    return n;
}

// "Em:4", "C:4", "B7:2", "Dsus:4"
Chord ParseChord(const Statement& st, const std::string& word)
{
    size_t colon = word.find(':');
    if (colon == std::string::npos)
        st.Fail("chord needs :beats: " + word);
    Chord c;
    std::string head = word.substr(0, colon);
    c.beats = std::atof(word.c_str() + colon + 1);
    if (c.beats <= 0 || c.beats > 16)
        st.Fail("bad chord length: " + word);
    // For "B7:2" PitchClass takes the B and stops at the digit, which leaves "7" as the quality:
    // root 11, tones 0, 4, 7 and 10, for two beats. Nothing left over means a major triad.
    size_t i = 0;
    c.root = PitchClass(st, head, i);
    std::string q = head.substr(i);
    if (q.empty())
        c.tones = {0, 4, 7};
    else if (q == "m")
        c.tones = {0, 3, 7};
    else if (q == "7")
        c.tones = {0, 4, 7, 10};
    else if (q == "m7")
        c.tones = {0, 3, 7, 10};
    else if (q == "sus")
        c.tones = {0, 5, 7};
    else if (q == "5")
        c.tones = {0, 7, 12};
    else
        st.Fail("unknown chord quality: " + word);
    return c;
}

// Takes events in any order at absolute ticks, so parts can be performed one after another. Only
// Bytes puts them in sequence and turns them into the delta times a MIDI track stores.
class Track
{
public:
    void Add(long tick, int order, std::vector<unsigned char> bytes) { m_Events.push_back({tick, order, bytes}); }
    void NoteOn(long tick, long length, int channel, int pitch, int velocity)
    {
        pitch = std::clamp(pitch, 0, 127);
        // MIDI treats a note-on with velocity 0 as a note-off, so 1 is the floor. Boosts and
        // random variation can push the value past either end.
        velocity = std::clamp(velocity, 1, 127);
        Add(tick, 1,
            {static_cast<unsigned char>(0x90 | channel), static_cast<unsigned char>(pitch),
             static_cast<unsigned char>(velocity)});
        // The note-off must come at least one tick later. At the same tick it would sort before
        // its own note-on and the note would hang.
        Add(tick + std::max(1L, length), 0,
            {static_cast<unsigned char>(0x80 | channel), static_cast<unsigned char>(pitch), 0});
    }
    std::vector<unsigned char> Bytes(long endTick)
    {
        // The sort has to be stable: events with equal tick and order, such as setup for one
        // channel, keep the order in which they were added.
        std::stable_sort(m_Events.begin(), m_Events.end(), [](const Event& a, const Event& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        std::vector<unsigned char> out;
        long last = 0;
        // MIDI variable-length number: seven bits a byte, highest group first, with the top bit
        // set on all but the last byte. They are collected in reverse, so 480 is stored as 0x60,
        // 0x83 and written as 0x83, 0x60. The value must not be negative, or the shift would never
        // reach 0.
        auto varlen = [&](long v) {
            unsigned char buf[5];
            int n = 0;
            buf[n++] = v & 0x7F;
            while ((v >>= 7) != 0)
                buf[n++] = static_cast<unsigned char>(0x80 | (v & 0x7F));
            while (n > 0)
                out.push_back(buf[--n]);
        };
        for (const Event& e : m_Events)
        {
            // Notes that ring past the end are released at the end. Sorted ticks stay in order
            // under this limit, so the deltas never go negative.
            long tick = std::min(e.tick, endTick);
            varlen(tick - last);
            last = tick;
            out.insert(out.end(), e.bytes.begin(), e.bytes.end());
        }
        // The remaining silence is put before the end-of-track event, so the track lasts exactly
        // endTick even when the last note stops early.
        varlen(endTick - last);
        out.insert(out.end(), {0xFF, 0x2F, 0x00});
        return out;
    }

private:
    std::vector<Event> m_Events;
};

// Deterministic small variations, so repeats do not sound mechanical.
struct Humaniser
{
    uint32_t state;
    int Next(int spread)
    {
        state = state * 1664525u + 1013904223u;
        // Gives -spread to +spread, so Next(6) takes a remainder of 0 to 12 and subtracts 6. The
        // upper half of the state is used because the low bits of such a generator repeat after
        // short cycles. The cast comes before the subtraction so that the result can be negative.
        return static_cast<int>((state >> 16) % (2 * spread + 1)) - spread;
    }
};

struct Song
{
    std::string name;
    int tempo[kIntensities] = {90, 90, 90, 90, 90};
    int repeats = 2;
    std::vector<Chord> chords;
    std::vector<Note> melody;
    std::vector<Part> parts;
};

Song LoadSong(const fs::path& file)
{
    Recipe r = Recipe::Load(file, {"part"});
    Song song;
    song.name = file.stem().string();
    for (const Statement& st : r.preamble)
    {
        if (st.key == "tempo")
        {
            // Exactly one tempo for each intensity, in order from 1 to 5.
            st.Expect(kIntensities, kIntensities);
            for (int i = 0; i < kIntensities; ++i)
                song.tempo[i] = st.Integer(i);
        }
        else if (st.key == "repeats")
        {
            st.Expect(1, 1);
            song.repeats = std::clamp(st.Integer(0), 1, 8);
        }
        else if (st.key == "chords")
        {
            // Chords are appended, so several "chords" lines form one progression; "melody" lines
            // work the same way.
            for (const auto& w : st.args)
                song.chords.push_back(ParseChord(st, w));
        }
        else if (st.key == "melody")
        {
            for (const auto& w : st.args)
                song.melody.push_back(ParseNote(st, w));
        }
        else
            st.Fail("unknown setting");
    }
    // The chords set the length of a pass, so a song cannot do without them. A melody is optional.
    if (song.chords.empty())
        throw Error(file.string() + ": no chords");
    for (const Section& s : r.sections)
    {
        s.Allow({"channel", "program", "velocity", "octave", "pan", "reverb", "intensity", "style"});
        Part p;
        s.head.Expect(1, 1);
        p.name = s.head.Word(0);
        // Song files count channels from 1, so their channel 10, the General MIDI drum channel, is
        // 9 from here on.
        p.channel = static_cast<int>(s.NumberOr("channel", 1)) - 1;
        if (p.channel < 0 || p.channel > 15)
            s.head.Fail("channel must be 1 to 16");
        p.program = static_cast<int>(s.NumberOr("program", 0));
        p.velocity = static_cast<int>(s.NumberOr("velocity", 90));
        p.octave = static_cast<int>(s.NumberOr("octave", 3));
        p.pan = static_cast<int>(s.NumberOr("pan", 64));
        p.reverb = static_cast<int>(s.NumberOr("reverb", 40));
        const Statement& in = s.Need("intensity");
        in.Expect(2, 2);
        p.from = in.Integer(0);
        p.to = in.Integer(1);
        const Statement& style = s.Need("style");
        style.Expect(1, 1);
        // The name is not checked here. Perform throws on an unknown style, which happens only if
        // the part plays at some intensity.
        p.style = style.Word(0);
        song.parts.push_back(p);
    }
    return song;
}

// The index may run past either end of the chord, moving up or down by octaves. For a C triad at
// octave 3, index 0 is 48, index 3 is the root above at 60, and index -1 is the fifth below at 43.
int ChordPitch(const Chord& c, int index, int octave)
{
    int n = static_cast<int>(c.tones.size());
    // Integer division rounds towards zero, so negative indices need their own rounding down. With
    // three tones, -1 gives a shift of -1 and k = 2.
    int octaveShift = index >= 0 ? index / n : -((-index + n - 1) / n);
    int k = index - octaveShift * n;
    return 12 * (octave + 1 + octaveShift) + c.root + c.tones[k];
}

// One pass over the progression for one part, from tick t0.
void Perform(Track& track, const Song& song, const Part& p, long t0, int pass, int intensity, Humaniser& h)
{
    const int ch = p.channel;
    long t = t0;
    const long beat = kTicks;
    // Each call advances the shared generator, so adding or removing one note changes the
    // velocities of the notes performed after it.
    auto vel = [&](int v) { return v + h.Next(6); };
    // Higher intensities play a little harder.
    const int boost = (intensity - 1) * 4;
    if (p.style == "melody" || p.style == "melody_low")
    {
        int shift = p.style == "melody_low" ? -12 : 0;
        // Octave 4 plays the melody as written. The default of 3 puts it 12 semitones lower, and
        // "melody_low" takes off another 12.
        shift += 12 * (p.octave - 4);
        for (const Note& n : song.melody)
        {
            long len = static_cast<long>(n.beats * beat);
            // Sounding for nine tenths of the length leaves a gap between notes: 1.5 beats are 720
            // ticks, of which 648 sound.
            if (n.pitch >= 0)
                track.NoteOn(t, len * 9 / 10, ch, n.pitch + shift, vel(p.velocity + boost));
            t += len;
        }
        return;
    }
    for (size_t ci = 0; ci < song.chords.size(); ++ci)
    {
        const Chord& c = song.chords[ci];
        long len = static_cast<long>(c.beats * beat);
        // Styles that count beats fill whole beats only. A chord of 2.5 beats gets two, while len
        // still covers all of it.
        int beats = static_cast<int>(c.beats);
        bool lastBar = ci + 1 == song.chords.size();
        if (p.style == "pad")
        {
            // Plays the first three tones, so the seventh of a four-tone chord is left out. The 20
            // ticks taken off separate it from the next chord.
            for (int i = 0; i < 3; ++i)
                track.NoteOn(t, len - 20, ch, ChordPitch(c, i, p.octave), vel(p.velocity + boost / 2));
        }
        else if (p.style == "drone")
        {
            track.NoteOn(t, len - 10, ch, 12 * (p.octave + 1) + c.root, vel(p.velocity));
            // Root and fifth with no third, so the drone fits major and minor chords alike.
            track.NoteOn(t, len - 10, ch, 12 * (p.octave + 1) + c.root + 7, vel(p.velocity - 10));
        }
        else if (p.style == "bass")
        {
            for (int b = 0; b < beats; b += 2)
            {
                // Root on beats 0 and 4, and index 2 from the octave below on beats 2 and 6. For C
                // at octave 2 that is 36, then 31.
                int pitch = b % 4 == 0 ? ChordPitch(c, 0, p.octave) : ChordPitch(c, 2, p.octave - 1);
                track.NoteOn(t + b * beat, beat * 3 / 2, ch, pitch, vel(p.velocity + boost + (b == 0 ? 8 : 0)));
            }
        }
        else if (p.style == "bass8")
        {
            static const int walk[8] = {0, 0, 2, 0, 1, 0, 2, 0};
            for (int e = 0; e < beats * 2; ++e)
            {
                int pitch = ChordPitch(c, walk[e % 8], p.octave);
                if (walk[e % 8] == 2)
                    pitch -= 12;
                // Multiplying before dividing keeps the off-beats: e = 1 gives 240 ticks. The note
                // lasts 192 of those, for a detached sound.
                track.NoteOn(t + e * beat / 2, beat * 2 / 5, ch, pitch, vel(p.velocity + boost + (e % 2 ? -12 : 0)));
            }
        }
        else if (p.style == "arp")
        {
            static const int shape[8] = {0, 1, 2, 3, 2, 1, 2, 1};
            // Each note lasts two steps and overlaps the next. Index 2 at step 2 therefore ends on
            // the very tick where step 4 starts it again, which relies on note-offs sorting first.
            for (int e = 0; e < beats * 2; ++e)
                track.NoteOn(t + e * beat / 2, beat, ch, ChordPitch(c, shape[e % 8], p.octave),
                             vel(p.velocity + (e % 4 == 0 ? 8 : 0)));
        }
        else if (p.style == "strum")
        {
            // Down on 1 and 3, up on the "and" of 2 and 4: a cowboy strum.
            static const double hits[4] = {0, 1.5, 2, 3.5};
            for (double hb : hits)
            {
                // Shorter chords drop the late strokes: two beats keep only 0 and 1.5.
                if (hb >= c.beats)
                    continue;
                bool up = hb != std::floor(hb);
                for (int i = 0; i < 4; ++i)
                {
                    // Down strokes run from low to high and up strokes from high to low, 18 ticks
                    // a string. On a triad, index 3 is the root an octave up.
                    int idx = up ? 3 - i : i;
                    track.NoteOn(t + static_cast<long>(hb * beat) + i * 18, beat * 3 / 4, ch,
                                 ChordPitch(c, idx, p.octave), vel(p.velocity + boost - (up ? 14 : 0)));
                }
            }
        }
        else if (p.style == "horn")
        {
            // Long calls on the chord's root and fifth, swelling every other bar.
            int pitch = ChordPitch(c, (ci + pass) % 2 == 0 ? 0 : 2, p.octave);
            // The first half of the chord holds index 0 or 2, alternating by chord and pass; the
            // second half holds index 1, a little softer.
            track.NoteOn(t, len / 2 - 10, ch, pitch, vel(p.velocity + boost));
            track.NoteOn(t + len / 2, len / 2 - 10, ch, ChordPitch(c, 1, p.octave), vel(p.velocity + boost - 8));
        }
        else if (p.style == "tremolo")
        {
            // Sixteenths that swing between the root and index -1, the chord's top tone an octave
            // lower.
            for (int e = 0; e < beats * 4; ++e)
                track.NoteOn(t + e * beat / 4, beat / 4 - 10, ch, ChordPitch(c, e % 2 == 0 ? 0 : -1, p.octave),
                             vel(p.velocity - 10 + (e % 4 == 0 ? 10 : 0)));
        }
        else if (p.style == "drums_light" || p.style == "drums" || p.style == "drums_heavy" || p.style == "march")
        {
            const bool heavy = p.style == "drums_heavy";
            for (int b = 0; b < beats; ++b)
            {
                // The drum styles write to channel 9 whatever channel the part names.
                long tb = t + b * beat;
                if (p.style == "march")
                {
                    // Timpani and snare rolls: a slow, grim tread.
                    if (b % 2 == 0)
                        track.NoteOn(tb, beat, 9, 41, vel(p.velocity + 6));
                    track.NoteOn(tb + beat / 2, beat / 4, 9, 38, vel(p.velocity - 30));
                    // The last beat of every chord gets four strokes that grow from -20 to -2
                    // against the part's velocity.
                    if (b == beats - 1)
                        for (int r = 0; r < 4; ++r)
                            track.NoteOn(tb + r * beat / 4, beat / 4, 9, 38, vel(p.velocity - 20 + r * 6));
                    continue;
                }
                if (b % 2 == 0 || (heavy && b == 3))
                    track.NoteOn(tb, beat / 2, 9, 36, vel(p.velocity + 10));
                if (heavy && b % 2 == 1)
                    track.NoteOn(tb + beat / 2, beat / 2, 9, 36, vel(p.velocity - 10));
                if (p.style != "drums_light" && b % 2 == 1)
                    track.NoteOn(tb, beat / 2, 9, 38, vel(p.velocity + 4));
                if (p.style == "drums_light" && b % 2 == 1)
                    track.NoteOn(tb, beat / 2, 9, 37, vel(p.velocity - 12));
                int hat = p.style == "drums_light" ? 75 : (heavy ? 51 : 42); // claves, ride, hat
                for (int e = 0; e < 2; ++e)
                    track.NoteOn(tb + e * beat / 2, beat / 3, 9, hat, vel(p.velocity - 20 + (e == 0 ? 10 : 0)));
            }
            // Marks the start of the whole piece and is not repeated on later passes.
            if (ci == 0 && pass == 0 && p.style != "drums_light")
                track.NoteOn(t, beat * 2, 9, 49, vel(p.velocity + 5));
            if (lastBar && p.style != "drums_light")
            {
                // A tom fill into the repeat.
                static const int toms[4] = {50, 48, 47, 45};
                for (int e = 0; e < 4; ++e)
                    track.NoteOn(t + (beats - 1) * beat + e * beat / 4, beat / 4, 9, toms[e], vel(p.velocity + e * 3));
            }
        }
        else if (p.style == "shaker")
        {
            for (int e = 0; e < beats * 4; ++e)
                track.NoteOn(t + e * beat / 4, beat / 5, 9, e % 4 == 2 ? 54 : 70, vel(p.velocity - (e % 2 ? 18 : 0)));
        }
        else if (p.style == "taiko")
        {
            static const double hits[5] = {0, 0.75, 1.5, 2, 3};
            for (double hb : hits)
                if (hb < c.beats)
                    track.NoteOn(t + static_cast<long>(hb * beat), beat, ch, 12 * (p.octave + 1) + c.root,
                                 vel(p.velocity + (hb == 0 ? 12 : 0) + boost));
        }
        else
            throw Error("song " + song.name + ": part " + p.name + ": unknown style " + p.style);
        // Moves on by the full length, fractions of a beat included, whatever the style filled.
        t += len;
    }
}

std::vector<unsigned char> BuildMidi(const Song& song, int intensity)
{
    Track track;
    int bpm = song.tempo[intensity - 1];
    // Microseconds for a quarter note: 90 bpm gives 666666, written as 0x0A, 0x2C, 0x2A. The floor
    // of 20 bpm rules out division by zero and keeps the value at 3000000 or less, within the
    // three bytes.
    long usPerQuarter = 60000000L / std::max(20, bpm);
    track.Add(0, -2,
              {0xFF, 0x51, 0x03, static_cast<unsigned char>(usPerQuarter >> 16),
               static_cast<unsigned char>(usPerQuarter >> 8), static_cast<unsigned char>(usPerQuarter)});
    track.Add(0, -2, {0xFF, 0x58, 0x04, 4, 2, 24, 8});
    for (const Part& p : song.parts)
    {
        // Drum-channel parts set no program, pan or reverb of their own; that channel gets one
        // fixed reverb level after the loop.
        if (p.channel == 9)
            continue;
        auto ch = static_cast<unsigned char>(p.channel);
        // Sent for every other part, even one silent at this intensity. If two parts share a
        // channel, the later one in the song file wins.
        track.Add(0, -1, {static_cast<unsigned char>(0xC0 | ch), static_cast<unsigned char>(p.program & 0x7F)});
        track.Add(0, -1, {static_cast<unsigned char>(0xB0 | ch), 10, static_cast<unsigned char>(p.pan & 0x7F)});
        track.Add(0, -1, {static_cast<unsigned char>(0xB0 | ch), 91, static_cast<unsigned char>(p.reverb & 0x7F)});
    }
    track.Add(0, -1, {0xB9, 91, 30});
    double beatsPerPass = 0;
    for (const Chord& c : song.chords)
        beatsPerPass += c.beats;
    // Each pass starts at a multiple of this, so rounding of single chords in Perform does not add
    // up from pass to pass.
    long passTicks = static_cast<long>(beatsPerPass * kTicks);
    // FNV-1a of the name: the same on every platform.
    uint32_t seed = 2166136261u;
    // The cast matters because plain char is signed on some platforms, which would change the hash
    // for names beyond ASCII.
    for (char c : song.name)
        seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
    Humaniser h{seed * 7919u + static_cast<uint32_t>(intensity)};
    for (int pass = 0; pass < song.repeats; ++pass)
    {
        for (const Part& p : song.parts)
        {
            if (intensity < p.from || intensity > p.to)
                continue;
            // Melodies rest on the first pass of the calmer pieces: room to breathe.
            bool bMelody = p.style.rfind("melody", 0) == 0;
            // With a single pass the melody plays at once, since it would otherwise never be
            // heard. The prefix test covers "melody_low" too.
            if (bMelody && intensity <= 2 && pass == 0 && song.repeats > 1)
                continue;
            Perform(track, song, p, pass * passTicks, pass, intensity, h);
        }
    }
    // Built before the header is written, because the track chunk states its length up front.
    std::vector<unsigned char> body = track.Bytes(song.repeats * passTicks);
    // A six-byte header chunk with format 0, one track and 480 ticks (0x01, 0xE0), followed by the
    // tag of the track chunk. The length comes next, high byte first.
    static const unsigned char header[18] = {'M', 'T', 'h',         'd',           0,   0,   0,   6,  0, 0,
                                             0,   1,   kTicks >> 8, kTicks & 0xFF, 'M', 'T', 'r', 'k'};
    std::vector<unsigned char> out;
    out.reserve(sizeof(header) + 4 + body.size());
    for (unsigned char b : header)
        out.push_back(b);
    uint32_t n = static_cast<uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(n >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

// Songs are loaded and written one at a time, so an error in one leaves the files of earlier songs
// in place. The returned list names every output, whether or not its content changed.
std::vector<fs::path> BuildMusic(const fs::path& artDir, const fs::path& gameDir)
{
    std::vector<fs::path> written;
    fs::path outDir = gameDir / "sound";
    fs::create_directories(outDir);
    for (const auto& f : ListFiles(artDir / "music", ".song"))
    {
        Song song = LoadSong(f);
        for (int i = 1; i <= kIntensities; ++i)
        {
            fs::path out = outDir / (song.name + "_i" + std::to_string(i) + ".mid");
            WriteFileIfChanged(out, BuildMidi(song, i));
            written.push_back(out);
        }
    }
    return written;
}

} // namespace ag
