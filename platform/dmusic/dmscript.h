// The layer's sound-script format (".spt"), one statement a line, '#' starts
// a comment, words are separated by blanks:
//
//   segment NAME FILE [loop]   a sound: FILE a MIDI file (music) or a WAV
//                              file (effects), a bare name in the script's
//                              folder; "loop" repeats it until stopped
//   layer CHANNEL LOW HIGH     music: MIDI channel 1..16 sounds only while the
//                              groove level lies in LOW..HIGH
//   variable NAME VALUE        a number variable and its first value
//   routine NAME               a routine, up to "end"; inside it:
//     play SEGMENT [fade MS]   music: cross-fade to SEGMENT unless it already
//                              plays; effects: start SEGMENT
//     stop [SEGMENT] [fade MS] music: fade out; effects: stop SEGMENT or all
//     groove VALUE             the groove level (a number or a variable)
//     set VARIABLE VALUE
//   end
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dmscript
{

struct Segment
{
    std::string file;
    bool loop = false;
};

struct Layer
{
    int channel = 0; // 0-based
    int low = 0, high = 0;
};

// A number or the name of a variable.
struct Value
{
    std::string variable; // empty: the number
    int32_t number = 0;
};

struct Op
{
    enum Kind
    {
        Play,
        Stop,
        Groove,
        Set
    } kind = Play;
    std::string segment;  // play; stop (empty: all)
    std::string variable; // set
    Value value;          // groove, set
    int fadeMs = 0;
};

struct Program
{
    std::map<std::string, Segment> segments;
    std::vector<Layer> layers;
    std::map<std::string, int32_t> variables;
    std::map<std::string, std::vector<Op>> routines;
};

// False with a one-line message naming the file and line when the text is
// not a script.
bool Parse(const std::string& text, const std::string& fileName, Program& out, std::string& error);

} // namespace dmscript
