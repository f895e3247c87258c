// The recipe files under art/: one statement a line, "key arg arg ...",
// '#' starts a comment, quotes group words. Statements whose key is a
// section word open a section; the others belong to the last section.
#pragma once

#include "util.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace ag
{

struct Statement
{
    std::string key;
    std::vector<std::string> args;
    std::string where; // "file:line", for messages

    [[noreturn]] void Fail(const std::string& what) const;
    void Expect(size_t min, size_t max) const; // argument count
    double Number(size_t i) const;
    int Integer(size_t i) const;
    const std::string& Word(size_t i) const;
    Color Rgb(size_t i) const; // three numbers from i
    Vec3 Xyz(size_t i) const;
};

struct Section
{
    Statement head;
    std::vector<Statement> body;

    // The one statement with this key, or null; fails on a repeated key.
    const Statement* Find(const std::string& key) const;
    const Statement& Need(const std::string& key) const;
    double NumberOr(const std::string& key, double fallback) const;
    // Every key of the body must be one of these.
    void Allow(std::initializer_list<const char*> keys) const;
};

struct Recipe
{
    fs::path file;
    std::vector<Statement> preamble; // statements before the first section
    std::vector<Section> sections;

    static Recipe Load(const fs::path& file, std::initializer_list<const char*> sectionKeys);
    fs::path Dir() const { return file.parent_path(); }
};

} // namespace ag
