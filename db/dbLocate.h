#pragma once
// Does table hold at least one row whose field equals value? The value is
// handed to SQLite as a bound parameter, so any text, apostrophes included,
// is looked up as it is and can never change the statement.

#include <string>

class SQLdb;

// True when a row was found. A failing query logs and gives false; an
// unexpected exception logs and gives true, so that callers that insert
// only after a "not found" insert nothing.
bool dbLocate(SQLdb& db, const std::string& table, const std::string& field, const std::string& value);
