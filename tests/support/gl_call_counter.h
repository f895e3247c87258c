// Counts the GL calls the code under test makes, by name, by standing in for
// libepoxy's function pointers while a GlCallLog is alive.
#pragma once

#include <string>
#include <vector>

class GlCallLog
{
public:
    GlCallLog();
    ~GlCallLog();
    GlCallLog(const GlCallLog&) = delete;
    GlCallLog& operator=(const GlCallLog&) = delete;

    void Clear() { calls_.clear(); }
    const std::vector<std::string>& Calls() const { return calls_; }
    size_t Count(const std::string& name) const;
    // The calls that set state: everything but draws, buffer data and queries.
    std::vector<std::string> StateCalls() const;
    std::string Text() const; // "glEnable glDrawArrays ..." for messages

    static void Record(const char* name);

private:
    std::vector<std::string> calls_;
};
