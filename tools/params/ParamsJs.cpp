// orlune-params-js: writes the page's parameter table (orlune/web/params.js) from the plug-in's own
// table, or checks that a file holds exactly what it would write.
//
//   orlune-params-js           print params.js
//   orlune-params-js --check FILE
#include "orlune/ParameterTable.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
using orlune::Kind;
using orlune::ParameterRow;

/** A number as the page reads it: at most 7 decimals, no trailing zeros ("0.3", "1.1270494", "-30"). */
std::string number (double value)
{
    // Formats with seven fixed decimals, so the text always holds a point and the trailing-zero
    // strip below never reaches the integer digits.
    char text[64];
    std::snprintf (text, sizeof text, "%.7f", value);
    std::string s = text;
    // Trailing zeros go first, then a bare point: 0.3 prints as "0.3000000" and becomes "0.3"; -30
    // prints as "-30.0000000", becomes "-30." and then "-30".
    s.erase (s.find_last_not_of ('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    // A negative value that rounds to zero, such as -0.00000001, prints as "-0.0000000" and would
    // otherwise come out as "-0".
    return s == "-0" ? "0" : s;
}

// Wraps text in single quotes and backslash-escapes only a single quote or a backslash, so "it's"
// becomes 'it\'s'; no other character is escaped.
std::string quoted (const char* text)
{
    std::string out = "'";
    for (const char* c = text; *c != 0; ++c)
    {
        if (*c == '\'' || *c == '\\')
            out += '\\';
        out += *c;
    }
    return out + "'";
}

std::string sliderEntry (const ParameterRow& row)
{
    // A log range has no skew of its own; the page tells it by its label.
    const double skew = row.kind == Kind::log ? 1.0 : orlune::skewOf (row);
    // The id is written bare as an object key, and every number goes through number() so the
    // output matches byte for byte from run to run.
    return "    " + std::string (row.id) + ": { start: " + number (row.start) + ", end: " + number (row.end)
         + ", skew: " + number (skew) + ", label: " + quoted (row.unit) + ", name: " + quoted (row.name)
         + ", def: " + number (row.defaultValue) + " },\n";
}

std::string toggleEntry (const ParameterRow& row)
{
    // A toggle's default is written as true only when it lies above 0.5.
    return "    " + std::string (row.id) + ": { name: " + quoted (row.name) + ", def: "
         + (row.defaultValue > 0.5f ? "true" : "false") + " },\n";
}

std::string comboEntry (const ParameterRow& row)
{
    std::string choices;
    // Choices is a null-terminated array of C strings. Each one after the first is preceded by ",
    // ", giving for example ['a', 'b'].
    for (auto* c = row.choices; *c != nullptr; ++c)
        choices += (choices.empty() ? "" : ", ") + quoted (*c);
    return "    " + std::string (row.id) + ": { name: " + quoted (row.name) + ", choices: [" + choices
         + "], def: " + number (row.defaultValue) + " },\n";
}

std::string paramsJs()
{
    std::string sliders, toggles, combos;
    // Entries are sorted into three groups by kind, but each group keeps the table's order. An
    // empty group still produces its braces.
    for (const auto& row : orlune::parameterTable)
    {
        if (row.kind == Kind::toggle)
            toggles += toggleEntry (row);
        else if (row.kind == Kind::choice)
            combos += comboEntry (row);
        else
            sliders += sliderEntry (row);
    }
    // The header comment is part of the generated text, so --check compares it as well and a
    // hand-edited header counts as a difference.
    return "// The processor's parameters as the page knows them, entry for entry in the processor's order:\n"
           "// sliders { start, end, skew, label, name, def (real units) }, toggles { name, def },\n"
           "// combos { name, choices, def (index) }. Read by the browser simulation (vesk-dev.js) and by the\n"
           "// runtime's taper choice. Written by tools/params (orlune-params-js) from orlune/ParameterTable.h:\n"
           "// change the table, not this file.\n"
           "var VESK_PARAMS = {\n  sliders: {\n"
         + sliders + "  },\n  toggles: {\n" + toggles + "  },\n  combos: {\n" + combos + "  },\n};\n";
}

/** `path`'s bytes, or an empty result and a one-line `error` for anything but a small regular file. */
bool readSmallFile (const std::filesystem::path& path, std::string& bytes, std::string& error)
{
    // The cap is 1 << 20, which is 1 MiB.
    constexpr std::uintmax_t maxBytes = 1 << 20;
    std::error_code ec;
    // The error_code overloads report failure through ec and return false instead of throwing, so
    // a missing path lands here.
    if (! std::filesystem::is_regular_file (path, ec))
        return error = "not a regular file: " + path.string(), false;
    // On error, file_size returns the largest uintmax_t value, which also exceeds the cap; ec is
    // tested as well.
    if (std::filesystem::file_size (path, ec) > maxBytes || ec)
        return error = "larger than 1 MiB or unreadable: " + path.string(), false;
    std::ifstream in (path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // The input stream's state is checked only after its whole buffer has been copied out.
    if (! in)
        return error = "cannot read " + path.string(), false;
    bytes = content.str();
    return true;
}

/** The first line where `a` and `b` differ, counted from 1. */
int firstDifferentLine (const std::string& a, const std::string& b)
{
    int line = 1;
    for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
        line += a[i] == '\n' ? 1 : 0;
    return line;
}
} // namespace

int main (int argc, char* argv[])
{
    const std::string expected = paramsJs();
    if (argc == 1)
    {
        std::cout << expected;
        return 0;
    }
    // The exit codes are 0 for a printed or matching file, 1 for an unreadable or differing file,
    // and 2 for a usage error.
    if (argc != 3 || std::string (argv[1]) != "--check")
    {
        std::cerr << "usage: orlune-params-js [--check FILE]\n";
        return 2;
    }
    std::string actual, error;
    if (! readSmallFile (argv[2], actual, error))
    {
        std::cerr << "orlune-params-js: " << error << "\n";
        return 1;
    }
    // The comparison is byte-exact, so a file that differs only in line endings or in a final
    // newline still fails.
    if (actual != expected)
    {
        std::cerr << "orlune-params-js: " << argv[2] << " differs from the parameter table from line "
                  << firstDifferentLine (actual, expected) << "; write it afresh: orlune-params-js > " << argv[2]
                  << "\n";
        return 1;
    }
    return 0;
}
