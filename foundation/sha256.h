// SHA-256 of a text, for telling whether a file is still the one trusted.
#pragma once

#include <string>

// The digest of data as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string &data);
