// The peer: the same workloads on an in-memory SQLite database through its
// C API. The source and working tables are SQL tables of keys by rowid; a
// `pending` table is the change log (row, old, new, kind) and `log` the log
// table. Edits and deletes run in one transaction each, as does the apply,
// which walks the pending changes in order, decides each with the same rule
// (refusing by exception), logs the accepted old keys and drops their
// pending rows; cancel restores the old keys in one statement. The data
// packet is the same byte layout as the platform's, read from and written
// to a table row by row.
#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "AllocCounter.h"
#include "Workloads.h"
#include "rtl/Exception.h"

namespace bench {
namespace {

// Three codes count as success because a step reports SQLITE_ROW or SQLITE_DONE where the other
// calls report SQLITE_OK. The message is the connection's latest, so check each call before making
// another on `db`. It throws std::runtime_error and not Exception, so inside Apply a database
// error escapes the loop instead of being counted as a refusal.
void Ok(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

// Owns one prepared statement and finalizes it on destruction, which is why it cannot be copied.
// It must be gone before its connection closes, and a SELECT left on a row keeps its table from
// being dropped, so the users below hold statements in narrow scopes.
class Statement {
public:
    // Compiles only the first SQL statement in the text; use Exec for several. If preparing fails,
    // stmt_ is null, so nothing leaks although the destructor does not run.
    Statement(sqlite3* db, const char* sql) : db_(db) { Ok(db, sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, as in ?1. SQLite refuses to bind on a statement that was stepped
    // and not reset, so a Reset must come between a Step and the next Bind.
    Statement& Bind(int i, std::int64_t v) {
        Ok(db_, sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    // Steps once; true while there is a row.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        Ok(db_, rc);
        return rc == SQLITE_ROW;
    }
    // For statements whose rows are not wanted. The reset leaves it ready for the next Bind, and
    // the bound values survive it.
    void Run() {
        Step();
        Reset();
    }
    void Reset() { sqlite3_reset(stmt_); }
    // Columns count from 0, unlike parameters. Valid only while the last Step returned true. A
    // NULL reads as 0 here, so only Null tells the two apart.
    std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    bool Null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) { Ok(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

// The table name is joined into the text because SQL parameters can stand for values only. The
// statement is finalized on return, so the count leaves no open read to block a later DROP.
std::int64_t Count(sqlite3* db, const char* table) {
    Statement s(db, (std::string("SELECT count(*) FROM ") + table).c_str());
    s.Step();
    return s.Int(0);
}

// `src` is filled once and then only read, while `work`, `pending` and `copy` come and go. The
// order for a round is Clear, Fetch, one of the change methods, then Apply or Cancel.
struct Database {
    sqlite3* db = nullptr;
    explicit Database(int rows) {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) throw std::runtime_error("sqlite: cannot open");
        Exec(db, "CREATE TABLE src(key INTEGER NOT NULL)");
        Exec(db, "BEGIN");
        {
            Statement ins(db, "INSERT INTO src(rowid, key) VALUES(?1, ?2)");
            // Rowids start at 1 and keys at 0: three rows give rowids 1, 2, 3 with keys 0, 1, 2.
            // EditAll and DeleteAll count through these rowids, and CancelBench expects n - 1 as
            // the last key.
            for (int k = 0; k < rows; ++k) ins.Bind(1, k + 1).Bind(2, k).Run();
        }
        Exec(db, "COMMIT");
        Exec(db, "CREATE TABLE log(key INTEGER)");
    }
    ~Database() { sqlite3_close(db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Drops what an earlier fetch (or packet write) made; not part of any
    // timed operation, as the platform's timed fetch or write starts from a
    // closed table too.
    void Clear() { Exec(db, "DROP TABLE IF EXISTS work; DROP TABLE IF EXISTS pending; DROP TABLE IF EXISTS copy"); }

    // A fresh working table and change log, filled from the source.
    // REQUIRES: Clear() since the last fetch.
    void Fetch() {
        // Copying the rowids keeps `work` numbered as `src` is. As an INTEGER PRIMARY KEY, `seq`
        // numbers itself in order of insertion, which gives Apply its order. The kinds written
        // below are 1 for an edit, 2 for an insert and 3 for a delete.
        Exec(db, "CREATE TABLE work(key INTEGER);"
                 "CREATE TABLE pending(seq INTEGER PRIMARY KEY, row INTEGER, old INTEGER, new INTEGER, kind INTEGER);"
                 "BEGIN; INSERT INTO work(rowid, key) SELECT rowid, key FROM src; COMMIT");
    }

    // REQUIRES: rows 1 to `rows` exist in `work`, since the result of the read's Step is not
    // looked at.
    void EditAll(int rows) {
        Exec(db, "BEGIN");
        {
            Statement read(db, "SELECT key FROM work WHERE rowid = ?1");
            Statement log(db, "INSERT INTO pending(row, old, new, kind) VALUES(?1, ?2, ?3, 1)");
            Statement write(db, "UPDATE work SET key = ?2 WHERE rowid = ?1");
            for (int r = 1; r <= rows; ++r) {
                read.Bind(1, r);
                read.Step();
                const std::int64_t old = read.Int(0);
                read.Reset();
                const std::int64_t key = NewKey(static_cast<std::int32_t>(old), rows);
                log.Bind(1, r).Bind(2, old).Bind(3, key).Run();
                write.Bind(1, r).Bind(2, key).Run();
            }
        }
        Exec(db, "COMMIT");
    }

    void InsertAll(int rows) {
        Exec(db, "BEGIN");
        {
            Statement ins(db, "INSERT INTO work(key) VALUES(?1)");
            // last_insert_rowid() is evaluated before this insert takes place, so it still names
            // the row just added to `work`. The two statements must therefore alternate: with 1000
            // rows fetched, the first new row is 1001 and is logged as such, and the log's own
            // rowid is overwritten by the next insert into `work`.
            Statement log(db, "INSERT INTO pending(row, old, new, kind) VALUES(last_insert_rowid(), NULL, ?1, 2)");
            for (int k = 0; k < rows; ++k) {
                const std::int64_t key = NewKey(k, rows);
                ins.Bind(1, key).Run();
                log.Bind(1, key).Run();
            }
        }
        Exec(db, "COMMIT");
    }

    void DeleteAll(int rows) {
        Exec(db, "BEGIN");
        {
            // Takes the old key from `work` itself, so it must run before the delete; afterwards
            // the SELECT would find no row and log nothing.
            Statement log(db, "INSERT INTO pending(row, old, new, kind) SELECT rowid, key, NULL, 3 FROM work WHERE rowid = ?1");
            Statement del(db, "DELETE FROM work WHERE rowid = ?1");
            for (int r = 1; r <= rows; ++r) {
                log.Bind(1, r).Run();
                del.Bind(1, r).Run();
            }
        }
        Exec(db, "COMMIT");
    }

    // Returns the number of refused changes, which stay in `pending`; `work` is not touched. With
    // keys 0 to 3 edited and a rule accepting even keys, 0 and 2 are logged, 2 is returned, and
    // the changes with seq 2 and 4 remain.
    template <class Rule>
    int Apply(Rule accept) {
        int failed = 0;
        Exec(db, "BEGIN");
        {
            // Accepted changes are collected here and deleted after the walk, so `pending` does
            // not change under the open cursor.
            std::vector<std::int64_t> done;
            Statement walk(db, "SELECT seq, old FROM pending ORDER BY seq");
            Statement log(db, "INSERT INTO log(key) VALUES(?1)");
            while (walk.Step()) {
                try {
                    // An inserted row has no old key and is refused without asking the rule, which
                    // would otherwise be given 0.
                    if (walk.Null(1)) throw Exception("error");
                    const std::int64_t old = walk.Int(1);
                    if (!accept(old)) throw Exception("error");
                    log.Bind(1, old).Run();
                    done.push_back(walk.Int(0));
                } catch (const Exception&) {
                    ++failed;
                }
            }
            walk.Reset();
            Statement drop(db, "DELETE FROM pending WHERE seq = ?1");
            for (std::int64_t seq : done) drop.Bind(1, seq).Run();
        }
        Exec(db, "COMMIT");
        return failed;
    }

    // REQUIRES: only edits are pending, as this puts keys back into rows that are still there. The
    // update reads pending.old, so it must come before the DELETE.
    void Cancel() {
        Exec(db, "BEGIN;"
                 "UPDATE work SET key = pending.old FROM pending WHERE work.rowid = pending.row;"
                 "DELETE FROM pending; COMMIT");
    }

    std::vector<std::uint8_t> Encode() {
        static const std::uint8_t header[] = {'D', 'S', 'P', 'K', 1, 1, 0, 3, 'K', 'e', 'y', 1, 1};
        // Reserves four bytes after the 13-byte header for the row count, known only once the walk
        // ends. Each row adds a null flag and a four-byte key, so 3 rows make 17 + 15 = 32 bytes.
        std::vector<std::uint8_t> out(sizeof header + 4);
        std::memcpy(out.data(), header, sizeof header);
        std::uint32_t n = 0;
        Statement s(db, "SELECT key FROM work ORDER BY rowid");
        while (s.Step()) {
            const auto k = static_cast<std::int32_t>(s.Int(0));
            // An offset and not a pointer, because the resize may move the buffer.
            const std::size_t at = out.size();
            out.resize(at + 5);
            out[at] = s.Null(0) ? 1 : 0;
            std::memcpy(&out[at + 1], &k, 4);
            ++n;
        }
        std::memcpy(&out[sizeof header], &n, 4);
        return out;
    }

    // Replaces the working table with the packet's rows.
    void Decode(const std::vector<std::uint8_t>& bytes) {
        // Guards the read of the count at offset 13. Both size checks come before the table is
        // created, so a packet of the wrong length leaves the database as it was.
        if (bytes.size() < 17) throw Exception("truncated");
        std::uint32_t n;
        std::memcpy(&n, bytes.data() + 13, 4);
        // The product is taken in size_t so that a large count does not wrap at 32 bits where
        // size_t is wider.
        if (bytes.size() != 17 + 5 * std::size_t{n}) throw Exception("truncated");
        // REQUIRES: no table copy (Clear).
        Exec(db, "CREATE TABLE copy(key INTEGER NOT NULL); BEGIN");
        {
            Statement ins(db, "INSERT INTO copy(key) VALUES(?1)");
            const std::uint8_t* p = bytes.data() + 17;
            for (std::uint32_t r = 0; r < n; ++r, p += 5) {
                if (p[0] != 0) throw Exception("null in a required column");
                std::int32_t k;
                std::memcpy(&k, p + 1, 4);
                ins.Bind(1, k).Run();
            }
        }
        Exec(db, "COMMIT");
    }
};

// One database per size, built on first use and shared by the benchmarks of that size until the
// program ends. Tables left by one are seen by the next, so each benchmark starts with Clear.
Database& DatabaseFor(int rows) {
    static std::map<int, std::unique_ptr<Database>> dbs;
    auto& d = dbs[rows];
    if (!d) d = std::make_unique<Database>(rows);
    return *d;
}

// Marks the run as failed but does not throw, so the caller carries on after it.
void Expect(benchmark::State& state, bool ok, const char* what) {
    if (!ok) state.SkipWithError(what);
}

void FetchBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Database& d = DatabaseFor(n);
    Stopwatch sw;
    for (auto _ : state) {
        d.Clear();
        sw.Start();
        d.Fetch();
        sw.Stop(state);
        Expect(state, Count(d.db, "work") == n, "fetch lost rows");
    }
}

void EditBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Database& d = DatabaseFor(n);
    Stopwatch sw;
    for (auto _ : state) {
        d.Clear();
        d.Fetch();
        sw.Start();
        d.EditAll(n);
        sw.Stop(state);
        Expect(state, Count(d.db, "pending") == n, "edit lost changes");
    }
}

void InsertBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Database& d = DatabaseFor(n);
    Stopwatch sw;
    for (auto _ : state) {
        d.Clear();
        d.Fetch();
        sw.Start();
        d.InsertAll(n);
        sw.Stop(state);
        Expect(state, Count(d.db, "pending") == n && Count(d.db, "work") == 2 * n, "insert lost rows");
    }
}

void DeleteBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Database& d = DatabaseFor(n);
    Stopwatch sw;
    for (auto _ : state) {
        d.Clear();
        d.Fetch();
        sw.Start();
        d.DeleteAll(n);
        sw.Stop(state);
        Expect(state, Count(d.db, "pending") == n && Count(d.db, "work") == 0, "delete lost changes");
    }
}

// `refused` is the number of the keys 0 to n - 1 that `rule` turns down, and must agree with it
// for the check to pass.
template <class Rule>
void ApplyBench(benchmark::State& state, Rule rule, int refused) {
    const int n = static_cast<int>(state.range(0));
    Database& d = DatabaseFor(n);
    Stopwatch sw;
    for (auto _ : state) {
        d.Clear();
        d.Fetch();
        d.EditAll(n);
        // Clear leaves `log` alone, so rows of an earlier round would upset the count below.
        Exec(d.db, "DELETE FROM log");
        sw.Start();
        const int failed = d.Apply(rule);
        sw.Stop(state);
        Expect(state, failed == refused && Count(d.db, "log") == n - refused && Count(d.db, "pending") == refused,
               "apply went wrong");
    }
}
void ApplyRuleBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // Half of n, rounded down, is the number of odd keys below n: for n = 5 they are 1 and 3, and
    // 5 / 2 is 2.
    ApplyBench(state, [](std::int64_t old) { return old % 2 == 0; }, n / 2);
}
void ApplyAllBench(benchmark::State& state) {
    ApplyBench(state, [](std::int64_t) { return true; }, 0);
}

void CancelBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Database& d = DatabaseFor(n);
    Stopwatch sw;
    for (auto _ : state) {
        d.Clear();
        d.Fetch();
        d.EditAll(n);
        sw.Start();
        d.Cancel();
        sw.Stop(state);
        // Samples the highest row only. The statement ends with the loop body, before the next
        // Clear drops `work`.
        Statement last(d.db, "SELECT key FROM work WHERE rowid = (SELECT max(rowid) FROM work)");
        last.Step();
        Expect(state, Count(d.db, "pending") == 0 && last.Int(0) == n - 1, "cancel left changes");
    }
}

void PacketReadBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Database& d = DatabaseFor(n);
    d.Clear();
    // One fetch serves every round, since Encode only reads `work`.
    d.Fetch();
    Stopwatch sw;
    for (auto _ : state) {
        sw.Start();
        auto bytes = d.Encode();
        sw.Stop(state);
        Expect(state, bytes.size() == 17 + 5 * static_cast<std::size_t>(n), "packet lost rows");
    }
}

void PacketWriteBench(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Database& d = DatabaseFor(n);
    d.Clear();
    d.Fetch();
    const auto bytes = d.Encode();
    Stopwatch sw;
    for (auto _ : state) {
        Exec(d.db, "DROP TABLE IF EXISTS copy");
        sw.Start();
        d.Decode(bytes);
        sw.Stop(state);
        Expect(state, Count(d.db, "copy") == n, "packet lost rows");
    }
    Exec(d.db, "DROP TABLE IF EXISTS copy");
}

}  // namespace

Memory SqliteMemory(int rows) {
    // A database of its own: an in-memory database keeps the pages of dropped
    // tables and would reuse them without allocating.
    Database d(rows);
    // Taken after the source is filled, so the figures cover only the fetch and the edits.
    const std::size_t before = alloc_counter::Live();
    const std::size_t before_mi = alloc_counter::MallinfoInUse();
    alloc_counter::ResetPeak();
    d.Fetch();
    d.EditAll(rows);
    // Read while `d` is still open, so Live includes the tables. The mallinfo figures become
    // doubles before the subtraction, so a drop shows as negative and does not wrap.
    const Memory m{static_cast<double>(alloc_counter::Peak() - before),
                   static_cast<double>(alloc_counter::Live() - before),
                   static_cast<double>(alloc_counter::MallinfoInUse()) - static_cast<double>(before_mi)};
    return m;
}

void RegisterSqlite() {
    Register("fetch/sqlite", FetchBench);
    Register("edit/sqlite", EditBench);
    Register("insert/sqlite", InsertBench);
    Register("delete/sqlite", DeleteBench);
    Register("apply_rule/sqlite", ApplyRuleBench);
    Register("apply_all/sqlite", ApplyAllBench);
    Register("cancel/sqlite", CancelBench);
    Register("packet_read/sqlite", PacketReadBench);
    Register("packet_write/sqlite", PacketWriteBench);
}

}  // namespace bench
