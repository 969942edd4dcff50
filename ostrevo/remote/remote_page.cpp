/*
 * Builds the page as one string: kHead with the camera number filled in, one figure per slot or a
 * single grid figure, then kTail. The links it writes have to match the paths the remote view's
 * server knows.
 */
#include "ostrevo/remote/remote_page.h"

#include "ostrevo/base/slots.h"

#include <cstddef>

namespace {

constexpr const char* kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Ostrevo camera %CAMERA%</title>
<style>
body { margin: 0; background: #111; color: #eee; font-family: sans-serif; }
h1 { font-size: 1.1em; margin: 0.5em; }
main { display: grid; grid-template-columns: repeat(auto-fit, minmax(18em, 1fr)); gap: 0.5em; padding: 0.5em; }
figure { margin: 0; }
img { width: 100%; height: auto; display: block; background: #222; }
figcaption { padding: 0.2em 0; }
a { color: #9cf; }
</style>
</head>
<body>
<h1>Ostrevo camera %CAMERA%</h1>
<main>
)";

// The style attribute, like the style block in kHead, relies on the server's policy allowing
// inline styles.
constexpr const char* kTail = R"(</main>
<p style="margin:0.5em"><a href="/status.json">Status</a></p>
</body>
</html>
)";

std::string Replaced(std::string text, const std::string& mark, const std::string& value)
{
    // The search goes on behind the inserted value, so a value that contains the mark cannot loop
    // for ever.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

} // namespace

std::string RemotePage(int cameraNumber, const std::vector<int>& slots)
{
    const std::string camera = std::to_string(cameraNumber);
    std::string page = Replaced(kHead, "%CAMERA%", camera);
    if (slots.empty())
        page += "<p>No camera is running.</p>\n";
    if (slots.size() > kMostSeparateStreams) {
        page += "<figure><img src=\"/stream/grid\" alt=\"Cameras of " + camera + "\"><figcaption>Snapshots:";
        for (const int slot : slots) {
            // A string of one letter, because adding a char to a literal would move its pointer.
            // Camera 2 with letter B links to /snapshot/B under the text 2B.
            const std::string letter(1, SlotLetter(slot));
            page += " <a href=\"/snapshot/" + letter + "\">" + camera + letter + "</a>";
        }
        return page + "</figcaption></figure>\n" + kTail;
    }
    for (const int slot : slots) {
        const std::string letter(1, SlotLetter(slot));
        page += "<figure><img src=\"/stream/" + letter + "\" alt=\"Camera " + camera + letter
            + "\"><figcaption>Camera " + camera + letter + " &middot; <a href=\"/snapshot/" + letter
            + "\">snapshot</a></figcaption></figure>\n";
    }
    return page + kTail;
}
