// The pieces the board's pages are made of. Every text a page shows goes
// through escape(), whoever wrote it (names and titles are strangers'), and
// every attribute is quoted; a page is plain HTML that reads without
// JavaScript, in one layout with a skip link, landmarks and the board's
// style sheet (/web/board.css).
#pragma once

#include <string>
#include <vector>

namespace board::html {

// The text with & < > " and ' written as references: safe in an element and
// in a quoted attribute.
std::string escape(const std::string& text);

// <a href="HREF">TEXT</a>, both escaped.
std::string link(const std::string& href, const std::string& text);

// A time of the API's ("2025-03-01T14:05:09Z") as <time>, shown as
// "2025-03-01 14:05 UTC"; "" stays "" (no time).
std::string time(const std::string& iso);

// A table in a region that scrolls sideways on a narrow screen (reachable
// with the keyboard): its caption, its column headings and its rows, each
// cell already HTML. With no rows, `empty` in a paragraph instead.
std::string table(const std::string& caption, const std::vector<std::string>& headings,
                  const std::vector<std::vector<std::string>>& rows, const std::string& empty);

// A list of terms and their descriptions (<dl>), each description already HTML.
std::string facts(const std::vector<std::pair<std::string, std::string>>& items);

// The whole page: its title (the tab's, with the board's name after it,
// and the page's heading), the content of <main>, already HTML.
std::string page(const std::string& title, const std::string& content);

}  // namespace board::html
