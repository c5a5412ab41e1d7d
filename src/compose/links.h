#pragma once
// Web addresses in free text, and making one fit for a link card.

#include <string>
#include <string_view>
#include <vector>

namespace compose {

// Every non-overlapping "http://" or "https://" address in s, left to right,
// duplicates included. The scheme is matched in lower case only; an address
// runs up to the first space, \t, \n, \f, \r, <, >, ", ' or ), and loses any
// trailing run of . , ; : ! ?
std::vector<std::string> extractURLs(std::string_view s);

// url with every white-space character (Unicode white space and U+FEFF)
// percent-encoded byte by byte; the PDS refuses a card uri that holds one.
std::string EncodeBlanks(std::string_view url);

}  // namespace compose
