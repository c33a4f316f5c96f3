// The errors the game's readers throw say what went wrong by themselves, so
// a test that fails on one or a tool that stops on one shows its words.
#include "services/parfiles.h"
#include "services/picturefiles.h"
#include "services/recordingformat.h"
#include "services/soundfiles.h"
#include "services/stagefiles.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::string whatof(const std::exception& e) { return e.what(); }

TEST(Errors, CarryTheirWholeMessage)
{
    EXPECT_EQ(whatof(services::badrecording("game.rec", 3, "the line is cut short")),
              "recording game.rec, line 3: the line is cut short");
    EXPECT_EQ(whatof(services::badrecording("game.rec", 0, "it is empty")), "recording game.rec: it is empty");
    EXPECT_EQ(whatof(services::badstagefile("a.stage", 7, "P1", "'P1' names two objects")),
              "stage file a.stage, line 7, at 'P1': 'P1' names two objects");
    EXPECT_EQ(whatof(services::badstagefile("a.stage", 0, "", "there is no such file")),
              "stage file a.stage: there is no such file");
    EXPECT_EQ(whatof(services::badparfile("a.par", 2, "the hash is given twice")),
              "par file a.par, line 2: the hash is given twice");
    EXPECT_EQ(whatof(services::badpicture("menu.bmp", "data", "missing")), "picture menu.bmp in data: missing");
    EXPECT_EQ(whatof(services::badsound("jump.wav", "data", "truncated")), "sound jump.wav in data: truncated");
    // Caught as what they are, they keep their parts for the messages the game composes itself.
    try {
        throw services::badrecording("game.rec", 3, "the line is cut short");
    } catch (const services::badrecording& bad) {
        EXPECT_EQ(bad.file, "game.rec");
        EXPECT_EQ(bad.line, 3);
        EXPECT_EQ(bad.what, "the line is cut short");
    }
}

}  // namespace
