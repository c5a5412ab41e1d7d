#include "db/pg_error.h"

#include <libpq-fe.h>

namespace db {

std::string OneLine(const std::string& text) {
  std::string out;
  bool pending_space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out += c;
  }
  return out;
}

std::string ConnectionErrorText(const pg_conn* conn) {
  std::string text = OneLine(PQerrorMessage(conn));
  return text.empty() ? "connection failed" : text;
}

std::string ResultErrorText(const pg_result* result, const pg_conn* conn) {
  if (result != nullptr) {
    const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity == nullptr) severity = PQresultErrorField(result, PG_DIAG_SEVERITY);
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (primary != nullptr) {
      std::string text = std::string(severity ? severity : "ERROR") + ": " + OneLine(primary);
      if (code != nullptr) text += std::string(" (SQLSTATE ") + code + ")";
      return text;
    }
    std::string message = OneLine(PQresultErrorMessage(result));
    if (!message.empty()) return message;
  }
  return ConnectionErrorText(conn);
}

}  // namespace db
