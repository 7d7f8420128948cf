/*
 * Forward declarations let headers name these types without including their definitions.
 */
#pragma once
namespace db {
class Database;
class Transaction;
class Query;
class Field;
class DbError;
struct ConnectParams;
struct ScriptError;
class ScriptRunner;
} // namespace db
