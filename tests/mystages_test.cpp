// My stages: the player's own stage files listed with their titles and
// pars, played in practice from the list, and deleted only after Y.
#include "shell/mystages.h"
#include "platform/headless.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/parfiles.h"
#include "services/playerfolder.h"
#include "shell/editor.h"
#include "tests/support.h"

#include <filesystem>
#include <fstream>

namespace evneb {
namespace {

namespace fs = std::filesystem;

class MyStages : public headlessgame {
protected:
    void SetUp() override
    {
        headlessgame::SetUp();
        services::setplayerfolder(folder.string());
        fs::create_directories(stages);
        const fs::path extra = fs::path(services::datafolder()) / "stages" / "extra";
        // beams is proven, with its par beside it; sparks is not; broken cannot be read.
        fs::copy_file(extra / "beams.stage", stages / "beams.stage");
        fs::copy_file(extra / "beams.par", stages / "beams.par");
        fs::copy_file(extra / "sparks.stage", stages / "sparks.stage");
        std::ofstream(stages / "broken.stage") << "evneb-stage 1\nnumber 9\n";
        std::ofstream(stages / "notes.txt") << "not a stage";
    }
    void TearDown() override
    {
        services::resetjournal();
        headlessgame::TearDown();
    }

    scratchfolder scratch;
    fs::path folder = scratch / "evneb";
    fs::path stages = folder / "stages";
};

TEST_F(MyStages, ListsEachStageFileWithItsTitleAndPar)
{
    const std::vector<ownstage> own = ownstages();
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own[0].name, "beams.stage");
    EXPECT_EQ(own[0].title, "beams");
    EXPECT_EQ(own[0].par, "49 FRAMES");
    EXPECT_EQ(own[1].name, "broken.stage");
    EXPECT_EQ(own[1].title, "");
    EXPECT_EQ(own[1].par, "NOT PROVEN");
    EXPECT_EQ(own[2].name, "sparks.stage");
    EXPECT_EQ(own[2].par, "NOT PROVEN");

    shot shown;
    shootat(100, shown);
    headless::press(KEY_ESC, 200, 260);
    mystages();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(showstext(shown, 284, 40, "MY STAGES"));
    EXPECT_TRUE(showstext(shown, 40, 100, "beams.stage"));
    EXPECT_TRUE(showstext(shown, 250, 100, "beams"));
    EXPECT_TRUE(showstext(shown, 600 - 8 * 9, 100, "49 FRAMES"));
    EXPECT_TRUE(showstext(shown, 40, 112, "broken.stage"));
    EXPECT_TRUE(showstext(shown, 600 - 8 * 10, 124, "NOT PROVEN"));
}

TEST_F(MyStages, NewStagesTakeTheFirstFreeName)
{
    EXPECT_EQ(newstagepath(), (stages / "stage1.stage").string());
    std::ofstream(stages / "stage1.stage") << "";
    EXPECT_EQ(newstagepath(), (stages / "stage2.stage").string());
    services::setplayerfolder("");
    EXPECT_EQ(newstagepath(), "");
    EXPECT_TRUE(ownstages().empty());
}

// Delete asks first: N keeps the file, Y removes it and its par.
TEST_F(MyStages, DeleteAsksAndYRemovesTheStageAndItsPar)
{
    shot asked;
    headless::press(KEY_DEL, 100, 150);
    shootat(300, asked);
    headless::press(KEY_N, 400, 450);
    headless::press(KEY_DEL, 600, 650);
    headless::press(KEY_Y, 800, 850);
    headless::press(KEY_ESC, 1000, 1050);
    mystages();
    ASSERT_TRUE(asked);
    EXPECT_TRUE(showstext(asked, 320 - 4 * 35, 440, "DELETE beams.stage? Y - yes, N - no"));
    EXPECT_FALSE(fs::exists(stages / "beams.stage"));
    EXPECT_FALSE(fs::exists(stages / "beams.par"));
    EXPECT_TRUE(fs::exists(stages / "sparks.stage"));
    EXPECT_EQ(ownstages().size(), 2u);
    EXPECT_TRUE(headless::warnings().empty());
}

// Enter practises the chosen stage: its intro names its par; Esc and Y come back to the list.
TEST_F(MyStages, EnterPractisesTheStage)
{
    shot intro, back;
    headless::press(KEY_ENTER, 100, 150);
    shootat(1000, intro);
    headless::press(KEY_ENTER, 1200, 1250);
    headless::press(KEY_ESC, 2000, 2100);
    headless::press(KEY_Y, 3000, 3050);
    shootat(4000, back);
    headless::press(KEY_ESC, 4200, 4250);
    headless::setdeadline(10000);
    mystages();
    ASSERT_TRUE(intro);
    EXPECT_TRUE(showstext(intro, 220, 310, "PAR: 49 FRAMES"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(showstext(back, 284, 40, "MY STAGES"));
    EXPECT_TRUE(fs::exists(stages / "beams.stage"));
}

// The keys of one test: at the list's rests (10 ms) and at the editor's own
// (editorpass), by their count; list keys are pressed for 50 ms, so that the
// list's wait for their release ends, editor keys held for one look. A key
// the editor left with is still held at the list's first look after it.
struct lookingplayer {
    std::function<std::vector<int>(int)> atlist, ateditor;
    int listrests = 0, editorrests = 0;
    void attach()
    {
        headless::onrest([this](int ms) {
            headless::releaseall();
            if (ms == editorpass)
                for (int k : ateditor(++editorrests)) headless::hold(k, true);
            if (ms == 10)
                for (int k : atlist(++listrests)) headless::press(k, headless::now(), headless::now() + 50);
        });
    }
};

// N makes stage1.stage in the editor: Ctrl+S saves it, Esc leaves, and the
// list then has it, chosen.
TEST_F(MyStages, NMakesANewStageInTheEditor)
{
    shot listed;
    int after = 0;  // list rests since the editor was left
    lookingplayer player;
    player.atlist = [&](int n) -> std::vector<int> {
        if (n == 2) return {KEY_N};
        if (player.editorrests < 5 || listed || ++after < 2) return {};
        listed = takeshot();
        return {KEY_ESC};
    };
    player.ateditor = [](int n) -> std::vector<int> {
        if (n == 3) return {KEY_LCONTROL, KEY_S};
        if (n == 5) return {KEY_ESC};
        return {};
    };
    player.attach();
    headless::setdeadline(20000);
    mystages();
    headless::onrest({});
    EXPECT_EQ(player.editorrests, 5);
    ASSERT_TRUE(fs::exists(stages / "stage1.stage"));
    const std::vector<ownstage> own = ownstages();
    ASSERT_EQ(own.size(), 4u);
    EXPECT_EQ(own[3].name, "stage1.stage");
    EXPECT_EQ(own[3].par, "NOT PROVEN");
    ASSERT_TRUE(listed);
    EXPECT_TRUE(showstext(listed, 40, 136, "stage1.stage"));
    EXPECT_EQ(listed.pixel(32, 136), makecol(0, 0, 120)) << "the new stage is the one chosen";
}

// E opens the chosen stage in the editor, over the list; Esc with nothing
// changed comes straight back, the file as it was.
TEST_F(MyStages, EEditsTheChosenStage)
{
    const std::vector<char> before = readall(stages / "beams.stage");
    shot edited;
    lookingplayer player;
    bool back = false;
    int after = 0;
    player.atlist = [&](int n) -> std::vector<int> {
        if (n == 2) return {KEY_E};
        if (player.editorrests < 3 || back || ++after < 2) return {};
        back = true;
        return {KEY_ESC};
    };
    player.ateditor = [&](int n) -> std::vector<int> {
        if (n == 2) edited = takeshot();
        return n == 3 ? std::vector<int>{KEY_ESC} : std::vector<int>{};
    };
    player.attach();
    headless::setdeadline(20000);
    mystages();
    headless::onrest({});
    ASSERT_TRUE(edited);
    EXPECT_FALSE(showstext(edited, 284, 40, "MY STAGES"));
    EXPECT_EQ(player.editorrests, 3);
    EXPECT_EQ(readall(stages / "beams.stage"), before);
}

}  // namespace
}  // namespace evneb
