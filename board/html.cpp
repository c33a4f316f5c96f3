/*
 * Builds pages as strings, from small pieces up to the whole document. Plain text is escaped where
 * it enters a piece, while table cells, descriptions and page content arrive as finished HTML and
 * are inserted unchanged. Callers therefore prepare those parts first, with escape(), link() or
 * time(), and wrap the result with page() last.
 */
#include "board/html.h"

namespace board::html {

// One pass over the input, so the & of a reference just written is not escaped again. Text that
// was escaped before would be, and its references would show on the page.
std::string escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string link(const std::string& href, const std::string& text)
{
    return "<a href=\"" + escape(href) + "\">" + escape(text) + "</a>";
}

std::string time(const std::string& iso)
{
    // The cuts below need 16 characters: the date from 0 to 9, the hour and minute from 11 to 15.
    // "2025-03-01T14:05:09Z" gives "2025-03-01" and "14:05"; anything shorter is shown as it is.
    if (iso.size() < 16) return escape(iso);
    return "<time datetime=\"" + escape(iso) + "\">" + escape(iso.substr(0, 10)) + " " + escape(iso.substr(11, 5)) +
           " UTC</time>";
}

std::string table(const std::string& caption, const std::vector<std::string>& headings,
                  const std::vector<std::vector<std::string>>& rows, const std::string& empty)
{
    if (rows.empty()) return "<p class=\"empty\">" + escape(empty) + "</p>\n";
    std::string out = "<div class=\"scroll\" role=\"region\" tabindex=\"0\" aria-label=\"" + escape(caption) +
                      "\">\n<table>\n<caption>" + escape(caption) + "</caption>\n<thead><tr>";
    for (const std::string& h : headings) out += "<th scope=\"col\">" + escape(h) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    // Rows are not measured against the headings: a row needs one cell for each heading to line
    // up.
    for (const auto& row : rows) {
        out += "<tr>";
        for (const std::string& cell : row) out += "<td>" + cell + "</td>";
        out += "</tr>\n";
    }
    return out + "</tbody>\n</table>\n</div>\n";
}

std::string facts(const std::vector<std::pair<std::string, std::string>>& items)
{
    std::string out = "<dl class=\"facts\">\n";
    for (const auto& [term, description] : items) out += "<dt>" + escape(term) + "</dt><dd>" + description + "</dd>\n";
    return out + "</dl>\n";
}

// The skip link points at the id of the main element, whose tabindex of -1 lets it take the focus;
// link and id must keep the same name.
std::string page(const std::string& title, const std::string& content)
{
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           escape(title) +
           " · EV &amp; NEB board</title>\n"
           "<link rel=\"stylesheet\" href=\"/web/board.css\">\n"
           "<link rel=\"icon\" href=\"/web/icon.png\">\n</head>\n<body>\n"
           "<a class=\"skip\" href=\"#main\">Skip to the content</a>\n"
           "<header>\n<nav aria-label=\"The board\">\n"
           "<a class=\"home\" href=\"/\">EV &amp; NEB board</a>\n<ul>\n"
           "<li><a href=\"/stages\">Stages</a></li>\n"
           "<li><a href=\"/docs/board\">API</a></li>\n"
           "<li><a href=\"/docs/stages\">Stage files</a></li>\n</ul>\n</nav>\n</header>\n"
           "<main id=\"main\" tabindex=\"-1\">\n<h1>" +
           escape(title) + "</h1>\n" + content +
           "</main>\n<footer>\n<p>Every run on this board was verified by playing its recording through with the "
           "game's own rules. That shows the rules allow it, not that a person played it.</p>\n</footer>\n"
           "</body>\n</html>\n";
}

}  // namespace board::html
