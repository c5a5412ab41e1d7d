#pragma once
// libpq error texts as one line each, so they read well inside a log line.

#include <string>

struct pg_conn;
struct pg_result;

namespace db {

// "ERROR: <primary message> (SQLSTATE <code>)" for a failed statement, or the
// connection's own message when the server sent no error fields.
std::string ResultErrorText(const pg_result* result, const pg_conn* conn);

// The connection's error message, line breaks folded into blanks.
std::string ConnectionErrorText(const pg_conn* conn);

// text with runs of white space (line breaks included) folded into one blank
// and both ends trimmed.
std::string OneLine(const std::string& text);

}  // namespace db
