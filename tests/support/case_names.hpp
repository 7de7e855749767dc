#pragma once

#include <cctype>
#include <string>

// A table case's description as a GoogleTest name: every character that is not a letter or a
// digit becomes '_'.
inline std::string case_identifier(const char *what) {
    std::string name;
    for (const char *ch = what; *ch != '\0'; ++ch)
        name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
    return name;
}
