// The board's tables, the same on SQLite and PostgreSQL but for the type of
// an id and of bytes (docs/board.md describes every column):
//
//   players   a public key, the name its latest new upload gave, its
//             fingerprint, whether a moderator hid the name
//   stages    a stage file's bytes under their SHA-256, its title, author,
//             state (proving, verifying, listed, refused, fault), the
//             prover's verdict, par and proof, its counts of plays and clears
//   runs      a recording's bytes under their SHA-256 (unique), its player,
//             its stage, its state (waiting, queued, verified, refused,
//             fault) and the verifier's verdict
//   jobs      the work queue: prove a stage or verify a run, with its lease
//   verdicts  every verdict committed, by which worker and which build
//   reports   players' reports of a stage, a run or a name
//   audit     every moderator's hide and restore
//   pictures  each stage's picture, its first frame drawn by the game's own
//             code in a worker (schema 2)
//
// Nothing is deleted: a hidden stage, run or name keeps its row.
#pragma once

#include "board/sql.h"

#include <string>

namespace board {

constexpr int schemaversion = 2;

// Makes the tables when they are not there (any number of processes may
// start at once), and brings a database of an older schema up to this one;
// throws dberror, or std::runtime_error for a database of a newer schema than
// this board knows.
void createschema(connection& c);

// Queues a picture job for every stage that has neither a picture nor a
// picture job (the campaign's, once seeded; those of a database made before
// stages had pictures).
void queuepictures(connection& c, long long now);

// The campaign's four stages as listed stages of the game's own, read from
// `stagesfolder` (the verifier's data/stages: stageN.stage and its par in
// stageN.par); those already there are left as they are. Returns how many
// of the four it found.
int seedcampaign(connection& c, const std::string& stagesfolder, long long now);

}  // namespace board
