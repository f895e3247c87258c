// Sound effects synthesised from the recipes in art/sfx/*.sfx: layers of
// swept oscillators and filtered noise under envelopes, mixed to a mono
// 16-bit WAV.
#include "music.h"
#include "recipe.h"

#include <algorithm>

namespace ag
{

namespace
{

// Render, Wave and BuildSoundEffects all take time from this one rate, so a change keeps pitch and
// duration in step with the header.
constexpr int kRate = 44100;

// One "layer" section of a recipe, filled in by ParseLayer over these defaults; times are in
// seconds and frequencies in Hz. The unnamed namespace keeps it apart from the Layer class in
// skybox.cpp, since two different types called ag::Layer would break the one-definition rule.
struct Layer
{
    std::string kind;
    double start = 0, attack = 0.005, hold = 0, decay = 0.2;
    double f0 = 440, f1 = 440;
    bool expSweep = true;
    double sweepTime = -1; // default: the layer's length
    double amp = 0.5;
    double cut0 = 20000, cut1 = 20000; // one-pole low-pass sweep
    double vibRate = 0, vibDepth = 0;  // depth in semitones
    int repeat = 1;
    double interval = 0.1;
    std::vector<double> partials = {1.0};
    uint32_t seed = 1;
};

// Linear rise, flat hold, then an exponential fall. With attack 0.1, hold 0.2 and decay 0.4, t =
// 0.05 gives 0.5, and t = 0.7 gives exp(-4), about 0.018.
double Envelope(const Layer& l, double t)
{
    if (t < 0)
        return 0;
    if (t < l.attack)
        return t / l.attack;
    t -= l.attack;
    if (t < l.hold)
        return 1;
    t -= l.hold;
    return std::exp(-t / std::max(1e-4, l.decay / 4.0)); // about -35 dB at "decay"
}

// Adds into out instead of overwriting it, so layers mix by summing and may pass 1.0 here;
// BuildSoundEffects scales the sum afterwards. The size of out fixes the length of the sound, and
// whatever a layer would play past it is dropped.
void Render(const Layer& l, std::vector<double>& out)
{
    const double length = l.attack + l.hold + l.decay;
    const double sweep = l.sweepTime > 0 ? l.sweepTime : length;
    for (int r = 0; r < l.repeat; ++r)
    {
        double t0 = l.start + r * l.interval;
        long first = static_cast<long>(t0 * kRate);
        // At length + decay the envelope has been falling for two decays and is down to exp(-8),
        // about 0.0003, so stopping soon after leaves no step to hear.
        long count = static_cast<long>((length + l.decay + 0.05) * kRate); // the tail dies out
        std::vector<double> phase(l.partials.size(), 0.0);
        // The repeat number enters the starting state, so repeated noise bursts differ from each
        // other while the same recipe still gives the same samples on each run.
        uint32_t rng = l.seed * 2654435761u + r * 97u + 1u;
        double lp = 0, lp2 = 0;
        for (long i = 0; i < count && first + i < static_cast<long>(out.size()); ++i)
        {
            // A negative start time skips the part before the file begins; t still counts from the
            // layer's own start, so the envelope is already under way.
            if (first + i < 0)
                continue;
            double t = static_cast<double>(i) / kRate;
            double u = std::min(1.0, t / sweep);
            // Halfway from 440 to 110 Hz the exponential sweep is at 220 and the linear one at
            // 275. The power needs both ends above 0, which ParseLayer enforces.
            double f = l.expSweep ? l.f0 * std::pow(l.f1 / l.f0, u) : l.f0 + (l.f1 - l.f0) * u;
            if (l.vibDepth > 0)
                f *= std::pow(2.0, l.vibDepth * std::sin(2 * kPi * l.vibRate * t) / 12.0);
            double s = 0;
            rng = rng * 1664525u + 1013904223u;
            // The top 24 bits become a value from -1 up to just under 1.
            double white = ((rng >> 8) / 8388608.0) - 1.0;
            if (l.kind == "noise")
                s = white;
            else if (l.kind == "crackle")
                s = (rng >> 24) < 6 ? white * 4.0 : 0.0;
            else
            {
                for (size_t k = 0; k < l.partials.size(); ++k)
                {
                    // Phase is summed in cycles, not computed as f * t, because with a moving f
                    // that product would bend the pitch. Only the fraction is kept, so the shapes
                    // below can rely on 0 <= p < 1.
                    phase[k] += f * l.partials[k] / kRate;
                    phase[k] -= std::floor(phase[k]);
                    double p = phase[k];
                    double v = 0;
                    if (l.kind == "sine")
                        v = std::sin(2 * kPi * p);
                    else if (l.kind == "square")
                        v = p < 0.5 ? 1.0 : -1.0;
                    else if (l.kind == "saw")
                        v = 2.0 * p - 1.0;
                    else if (l.kind == "triangle")
                        v = 4.0 * std::fabs(p - 0.5) - 1.0;
                    // The weight follows the position in the list, not the ratio: 1, then 1/1.6,
                    // then 1/2.2.
                    s += v / (1.0 + 0.6 * k);
                }
            }
            double cut = l.cut0 * std::pow(l.cut1 / l.cut0, u);
            // Smoothing factor for the current cut-off, about 0.13 at 1000 Hz. The two passes in
            // series give a steeper slope than one.
            double a = 1.0 - std::exp(-2 * kPi * std::min(cut, 20000.0) / kRate);
            lp += a * (s - lp);
            lp2 += a * (lp - lp2);
            out[first + i] += lp2 * l.amp * Envelope(l, t);
        }
    }
}

Layer ParseLayer(const Section& s)
{
    s.Allow({"start", "attack", "hold", "decay", "freq", "sweep", "amp", "lowpass", "vibrato", "repeat", "partials",
             "seed"});
    s.head.Expect(1, 1);
    Layer l;
    l.kind = s.head.Word(0);
    if (l.kind != "sine" && l.kind != "square" && l.kind != "saw" && l.kind != "triangle" && l.kind != "noise" &&
        l.kind != "crackle")
        s.head.Fail("unknown layer kind");
    l.start = s.NumberOr("start", l.start);
    // The floor is about four samples long. It also keeps the layer's length above 0 when hold and
    // decay are both 0, where t / sweep would otherwise be 0 / 0.
    l.attack = std::max(1e-4, s.NumberOr("attack", l.attack));
    l.hold = s.NumberOr("hold", l.hold);
    l.decay = s.NumberOr("decay", l.decay);
    l.amp = s.NumberOr("amp", l.amp);
    l.seed = static_cast<uint32_t>(s.NumberOr("seed", 1));
    if (const Statement* st = s.Find("freq"))
    {
        st->Expect(1, 3);
        l.f0 = st->Number(0);
        l.f1 = st->args.size() > 1 ? st->Number(1) : l.f0;
        // A third word other than "linear" leaves the sweep exponential.
        l.expSweep = st->args.size() < 3 || st->Word(2) != "linear";
        if (l.f0 <= 0 || l.f1 <= 0)
            st->Fail("frequencies must be above 0");
    }
    l.sweepTime = s.NumberOr("sweep", -1);
    if (const Statement* st = s.Find("lowpass"))
    {
        st->Expect(1, 2);
        l.cut0 = st->Number(0);
        l.cut1 = st->args.size() > 1 ? st->Number(1) : l.cut0;
        if (l.cut0 <= 0 || l.cut1 <= 0)
            st->Fail("cut-offs must be above 0");
    }
    if (const Statement* st = s.Find("vibrato"))
    {
        st->Expect(2, 2);
        l.vibRate = st->Number(0);
        l.vibDepth = st->Number(1);
    }
    if (const Statement* st = s.Find("repeat"))
    {
        st->Expect(2, 2);
        // Out-of-range counts are pulled into 1 to 64 without an error.
        l.repeat = std::clamp(st->Integer(0), 1, 64);
        l.interval = st->Number(1);
    }
    if (const Statement* st = s.Find("partials"))
    {
        l.partials.clear();
        for (size_t i = 0; i < st->args.size(); ++i)
            l.partials.push_back(st->Number(i));
        if (l.partials.empty())
            st->Fail("needs at least one ratio");
    }
    return l;
}

// Expects samples already scaled; anything beyond -1 to 1 is clipped. Values are written byte by
// byte, low byte first, so the result doesn't depend on the machine's byte order.
std::vector<unsigned char> Wave(const std::vector<double>& samples)
{
    std::vector<unsigned char> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    };
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36.
    u32(36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(dataBytes);
    for (double s : samples)
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767.0))));
    return out;
}

} // namespace

std::vector<fs::path> BuildSoundEffects(const fs::path& artDir, const fs::path& gameDir)
{
    std::vector<fs::path> written;
    fs::path outDir = gameDir / "sound";
    fs::create_directories(outDir);
    for (const auto& f : ListFiles(artDir / "sfx", ".sfx"))
    {
        Recipe r = Recipe::Load(f, {"layer"});
        double length = 1.0, peak = 0.8;
        for (const Statement& st : r.preamble)
        {
            st.Expect(1, 1);
            if (st.key == "length")
                length = std::clamp(st.Number(0), 0.01, 10.0);
            else if (st.key == "peak")
                peak = std::clamp(st.Number(0), 0.05, 1.0);
            else
                st.Fail("unknown setting");
        }
        std::vector<double> samples(static_cast<size_t>(length * kRate), 0.0);
        for (const Section& s : r.sections)
            Render(ParseLayer(s), samples);
        // Normalised to the recipe's peak, with a short fade at the end.
        double maxAbs = 1e-9;
        // The search starts from 1e-9, so a silent recipe stays silent instead of dividing by
        // zero.
        for (double s : samples)
            maxAbs = std::max(maxAbs, std::fabs(s));
        // 441 samples, or the whole sound if it is shorter.
        size_t fade = std::min<size_t>(samples.size(), kRate / 100);
        for (size_t i = 0; i < samples.size(); ++i)
        {
            double g = peak / maxAbs;
            // The ramp starts at full gain and ends at 1 / fade on the last sample, so a layer cut
            // off by the file's end doesn't click.
            if (i + fade >= samples.size())
                g *= static_cast<double>(samples.size() - i) / fade;
            samples[i] *= g;
        }
        fs::path out = outDir / (f.stem().string() + ".wav");
        WriteFileIfChanged(out, Wave(samples));
        written.push_back(out);
    }
    return written;
}

} // namespace ag
