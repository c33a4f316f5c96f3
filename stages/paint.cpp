/*
 * Turns a frame's draw list into pixels. paintframe lays the background down and paintover leaves
 * the screen as it is; both then hand their items to paintitems, which visits them in list order,
 * so a later item covers an earlier one. The same framepictures serve every call and are only read
 * here; loadframepictures fills them and freeframepictures gives them back.
 */
#include "stages/paint.h"

#include "platform/platform.h"
#include "services/picturefiles.h"
#include "stages/cards.h"
#include "stages/stages.h"

namespace evneb {

namespace {

// The world's screen is the seam's picture, pixel for pixel.
static_assert(screenwidth == platform::gamewidth && screenheight == platform::gameheight);

// One overload for each alternative of drawitem: std::visit does not compile if a new kind of item
// has none.
struct painter {
    BITMAP* onto;
    const framepictures& pictures;

    void operator()(const drawpicture& p) const
    {
        // The item holds an index, not a bitmap; at() throws for one outside the loaded pictures.
        services::drawmasked(onto, pictures.objects.at(static_cast<std::size_t>(p.picture)), p.x, p.y);
    }
    void operator()(const drawbeam& b) const { line(onto, b.x1, b.y1, b.x2, b.y2, platform::blue()); }
    void operator()(const drawdisc& d) const { circlefill(onto, d.x, d.y, d.radius, platform::black()); }
    void operator()(const drawring& r) const { circle(onto, r.x, r.y, r.radius, platform::blue()); }
    void operator()(const drawtext& t) const
    {
        textout_ex(onto, font, t.text.c_str(), t.x, t.y, platform::white(), platform::black());
    }
    void operator()(const drawcard& c) const
    {
        services::drawmasked(onto, pictures.cards.at(static_cast<std::size_t>(c.which)), c.x, c.y);
    }
    void operator()(const drawtitle& t) const { drawtitleon(onto, t.text, t.y); }
};

}  // namespace

void paintitems(BITMAP* onto, const std::vector<drawitem>& items, const framepictures& pictures)
{
    const painter paint{onto, pictures};
    for (const drawitem& item : items) std::visit(paint, item);
}

void paintframe(const framedrawing& list, const framepictures& pictures)
{
    BITMAP* canvas = platform::screenbitmap();
    // Copying the background over the whole screen gives every frame the same
    // fresh start as reading the file again would.
    services::copywhole(pictures.background, canvas);
    paintitems(canvas, list.items, pictures);
}

void paintover(const std::vector<drawitem>& items, const framepictures& pictures)
{
    paintitems(platform::screenbitmap(), items, pictures);
}

std::string picturepath(const stage& s, const std::string& name) { return stagepicture(name, s.folder); }

framepictures loadframepictures(const stage& s)
{
    framepictures loaded;
    try {
        for (const std::string& name : s.pictures)
            loaded.objects.push_back(services::loadpicture(picturepath(s, name)));
        loaded.background = services::loadpicture(picturepath(s, s.background));
    } catch (...) {
        // Pictures loaded before the failure are held only by `loaded`, so they are freed before
        // the exception goes on.
        freeframepictures(loaded);
        throw;
    }
    return loaded;
}

void freeframepictures(framepictures& pictures)
{
    for (BITMAP* picture : pictures.objects) services::freepicture(picture);
    // Emptying the list and nulling the background lets the same object be freed again without
    // harm.
    pictures.objects.clear();
    if (pictures.background) services::freepicture(pictures.background);
    pictures.background = nullptr;
}

}  // namespace evneb
