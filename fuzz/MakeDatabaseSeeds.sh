#!/usr/bin/env bash
# Writes the seeds of fuzz_database_import: small QuiteRSS and RSS Guard
# databases built by SQLite from the programs' real tables (the import tests'
# data/*.sql) and rows of our own, with 512-byte pages so that each stays a
# few kilobytes. Run by hand after a change of those tables:
#     fuzz/MakeDatabaseSeeds.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
data="$root/tests/importexport/data"
out="$root/fuzz/corpus/database_import"
mkdir -p "$out"
rm -f "$out"/*.db

# seed <name> <schema file> <rows>
seed() {
  sqlite3 "$out/$1" "PRAGMA page_size=512;" ".read $data/$2" "$3"
}

seed quiterss-nested.db quiterss-0.19.4.sql "
INSERT INTO feeds(id, text, title, xmlUrl, htmlUrl, parentId, rowToParent) VALUES
  (1, 'Loose', 'L', 'http://loose.example/rss', NULL, 0, 0), (2, 'Outer', 'Outer', '', NULL, 0, 1),
  (3, 'Inner', 'Inner', '', NULL, 2, 0), (4, 'Deep', NULL, 'http://deep.example/atom', 'http://deep.example/', 3, 0),
  (5, '', NULL, 'http://nameless.example/', NULL, 2, 1), (6, 'Loop A', '', '', NULL, 7, 0),
  (7, 'Loop B', '', '', NULL, 6, 0), (8, 'In loop', '', 'http://loop.example/', NULL, 7, 1);"

seed rssguard-nested.db rssguard-4.0.4.sql "
INSERT INTO Accounts(id, type) VALUES (1, 'std-rss'), (2, 'gmail');
INSERT INTO Categories(id, parent_id, title, account_id) VALUES
  (1, -1, 'Technology', 1), (2, 1, 'Linux', 1), (3, 5, 'Loop', 1), (5, 3, 'Pool', 1);
INSERT INTO Feeds(id, title, category, source, update_type, account_id, custom_id) VALUES
  (1, 'Kernel', 2, 'http://kernel.example/feed', 1, 1, '1'), (2, 'Top', -1, 'http://top.example/', 1, 1, '2'),
  (3, 'Inbox', -1, NULL, 1, 2, 'INBOX'), (4, 'Looped', 3, 'http://looped.example/', 1, 1, '4');"

seed rssguard-ordered.db rssguard-4.0.4.sql "
ALTER TABLE Categories ADD COLUMN ordr INTEGER; ALTER TABLE Feeds ADD COLUMN ordr INTEGER;
INSERT INTO Accounts(id, type) VALUES (1, 'std-rss');
INSERT INTO Categories(id, parent_id, title, account_id, ordr) VALUES (1, -1, 'B', 1, 1), (2, -1, 'A', 1, 0);
INSERT INTO Feeds(id, title, category, source, update_type, account_id, custom_id, ordr) VALUES
  (1, 'x', 1, 'http://x.example/', 1, 1, '1', 1), (2, 'y', 1, 'http://y.example/', 1, 1, '2', 0);"
