// Stages made from stage files (services/stagefiles.h): the four of the
// campaign, read from data/stages/, and the player's own. Each attempt
// builds a fresh set of objects from the file, so every attempt starts from
// the stage's own layout.
#pragma once

#include "services/stagefiles.h"
#include "stages/stage.h"

#include <string>

namespace evneb {

// A stage built from a file's description, with its pictures named as the
// file names them, to be looked for in `folder` (the stage file's own)
// before the data folder. It reads no file: the browser builds its stages
// with it too.
stage buildstage(const services::stagefile& file, const std::string& folder = "");

// ---- The game's own stage files and pictures (stages/stagefolders.cpp)

// Where stage N (1 to 4) of the campaign is kept: data/stages/stageN.stage.
std::string campaignstagefile(int number);
// Stage 1 to 4 of the campaign, read from its file and ready to run, for
// tools that drive it themselves. Throws services::badstagefile.
stage makestage(int number);

// The picture file a stage file names (`name`, without .bmp): beside the
// stage file in `folder` when anything of that name is there (read, or
// refused, as services::readnamed reads), else in the data folder.
std::string stagepicture(const std::string& name, const std::string& folder);

// Why the picture a stage file names as `picture` cannot be drawn, given the
// `problem` of the file it is looked for as (services::pictureproblem), and
// where it was looked for: "the picture x.bmp is neither beside the stage
// file (in FOLDER) nor in the data folder (DATA)".
std::string picturetrouble(const std::string& picture, const std::string& folder, const std::string& problem);
// Throws the first picture a stage file names that cannot be drawn as a
// fault of the file (services::badstagefile): the line of `text` (the
// file's own text, named `name`) and the word that name it, and where it was
// looked for (beside the file in `folder`, then in the data folder).
void checkpictures(const services::stagefile& file, const std::string& text, const std::string& name,
                   const std::string& folder);

// The campaign's stage procedures: each plays its stage once and reports the
// outcome only through hero::life, hero::level and hero::timebonus.
void stg1();
void stg2();
void stg3();
void stg4();

// Plays the stage of a stage file, read already (its pictures in `folder`),
// once, as the campaign plays its own, with `parline` on its intro ("" for
// none).
void playstagefile(const services::stagefile& file, const std::string& folder, const std::string& parline = "");

}  // namespace evneb
