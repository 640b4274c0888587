// The web catalogue in a real browser: headless Chromium, driven over the DevTools protocol on
// a pipe, types in the search box, reads the pages with scripts on and off, and takes
// screenshots that are compared with the reference pictures in tests/report/pictures. Skipped
// when no chromium is on PATH (scripts/install-deps.sh installs it).
//
// A reference picture is made anew with VESKADO_UPDATE_PICTURES=1 in the environment; look at
// it before committing it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "report/catalogue_fixture.h"
#include "report/catalogue_json.h"
#include "test_support.h"

namespace {

std::string find_chromium() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string candidate = dirs.substr(start, end - start) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return "";
}

// A JSON string's text from `at`, just past its opening quote, with its escapes undone (UTF-16
// surrogate pairs included).
std::string json_string_at(const std::string& json, size_t at) {
  std::string out;
  auto add_utf8 = [&](uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  };
  while (at < json.size() && json[at] != '"') {
    if (json[at] != '\\') {
      out += json[at++];
      continue;
    }
    const char kind = at + 1 < json.size() ? json[at + 1] : '"';
    at += 2;
    if (kind != 'u') {
      const std::string from = "bfnrt", to = "\b\f\n\r\t";
      const size_t which = from.find(kind);
      out += which == std::string::npos ? kind : to[which];
      continue;
    }
    uint32_t code = std::stoul(json.substr(at, 4), nullptr, 16);
    at += 4;
    if (code >= 0xD800 && code < 0xDC00 && json.compare(at, 2, "\\u") == 0) {
      code = 0x10000 + ((code - 0xD800) << 10) +
             (std::stoul(json.substr(at + 2, 4), nullptr, 16) - 0xDC00);
      at += 6;
    }
    add_utf8(code);
  }
  return out;
}

// The string value of the first field `name` in a JSON text, or empty.
std::string string_field(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const size_t at = json.find(key);
  return at == std::string::npos ? std::string() : json_string_at(json, at + key.size());
}

std::string base64_decoded(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const size_t value = digits.find(c);
    if (value == std::string::npos) continue;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// A headless Chromium driven over the DevTools protocol on a pipe (--remote-debugging-pipe):
// requests go in on its descriptor 3 and answers come out of its descriptor 4, each message a
// JSON text ended by a NUL byte.
struct Browser {
  pid_t pid = -1;
  int to = -1;
  int from = -1;
  int next_id = 1;
  std::string session;  // the page's session, once attached
  std::string pending;  // bytes read past the last whole message
};

bool start_browser(Browser& browser, const std::string& chromium, const std::string& profile) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
  std::vector<std::string> argv = {chromium,
                                   "--headless",
                                   "--remote-debugging-pipe",
                                   "--no-first-run",
                                   "--disable-gpu",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-extensions",
                                   "--hide-scrollbars",
                                   "--font-render-hinting=none",
                                   "--user-data-dir=" + profile};
  // Chromium's sandbox refuses to start as root; a board's own user keeps it.
  if (geteuid() == 0) argv.push_back("--no-sandbox");
  argv.push_back("about:blank");
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 3);
  posix_spawn_file_actions_adddup2(&actions, out[1], 4);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int failed = posix_spawn(&browser.pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  browser.to = in[1];
  browser.from = out[0];
  return failed == 0;
}

void stop_browser(Browser& browser) {
  if (browser.to >= 0) close(browser.to);
  if (browser.from >= 0) close(browser.from);
  if (browser.pid > 0) {
    kill(browser.pid, SIGTERM);
    waitpid(browser.pid, nullptr, 0);
  }
  browser = Browser{};
}

// Sends one request and answers the reply to it, events before it passed over; empty when
// none comes within 30 seconds.
std::string call(Browser& browser, const std::string& method, const std::string& params = "{}",
                 bool in_page = true) {
  const int id = browser.next_id++;
  std::string message =
      "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
  if (in_page && !browser.session.empty()) message += ",\"sessionId\":\"" + browser.session + "\"";
  message += "}";
  message += '\0';
  if (write(browser.to, message.data(), message.size()) != static_cast<ssize_t>(message.size()))
    return "";
  const std::string mark = "{\"id\":" + std::to_string(id) + ",";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    size_t end;
    while ((end = browser.pending.find('\0')) != std::string::npos) {
      std::string reply = browser.pending.substr(0, end);
      browser.pending.erase(0, end + 1);
      if (reply.compare(0, mark.size(), mark) == 0) return reply;
    }
    pollfd ready{browser.from, POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0) continue;
    char buffer[65536];
    const ssize_t got = read(browser.from, buffer, sizeof buffer);
    if (got <= 0) return "";
    browser.pending.append(buffer, static_cast<size_t>(got));
  }
  return "";
}

// A new page, attached to, in which the calls that follow run.
bool open_page(Browser& browser) {
  const std::string target =
      string_field(call(browser, "Target.createTarget", "{\"url\":\"about:blank\"}"), "targetId");
  if (target.empty()) return false;
  browser.session = string_field(
      call(browser, "Target.attachToTarget", "{\"targetId\":\"" + target + "\",\"flatten\":true}"),
      "sessionId");
  return !browser.session.empty();
}

// The value of a script run in the page, as a string (String() of what it gives; a promise is
// awaited), or "exception: ..." when it throws.
std::string evaluate(Browser& browser, const std::string& expression) {
  const std::string reply =
      call(browser, "Runtime.evaluate",
           "{\"expression\":" + json_string("Promise.resolve(" + expression + ").then(String)") +
               ",\"returnByValue\":true,\"awaitPromise\":true}");
  if (reply.find("\"exceptionDetails\"") != std::string::npos) return "exception: " + reply;
  return string_field(reply, "value");
}

// Waits for a script to give "true", up to 20 seconds.
bool wait_for(Browser& browser, const std::string& condition) {
  for (int i = 0; i < 400; ++i) {
    if (evaluate(browser, "(" + condition + ") ? 'true' : ''") == "true") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool navigate(Browser& browser, const std::string& url) {
  call(browser, "Page.navigate", "{\"url\":" + json_string(url) + "}");
  return wait_for(browser, "location.href === " + json_string(url) +
                               " && document.readyState === 'complete'") &&
         evaluate(browser, "document.fonts.ready.then(() => 'ok')") == "ok";
}

// Types `text` into the focused element, a key press for each character.
void type_text(Browser& browser, const std::string& text) {
  for (char c : text) {
    const std::string key = json_string(std::string(1, c));
    call(browser, "Input.dispatchKeyEvent",
         "{\"type\":\"keyDown\",\"key\":" + key + ",\"text\":" + key + "}");
    call(browser, "Input.dispatchKeyEvent", "{\"type\":\"keyUp\",\"key\":" + key + "}");
  }
}

// Clears the search box, types `query` and answers the status line once the search of the
// whole text typed (the results' label names it) has read the whole index.
std::string search(Browser& browser, const std::string& query) {
  evaluate(browser,
           "(() => { const q = document.getElementById('query'); q.value = ''; q.focus(); "
           "return 'ok'; })()");
  type_text(browser, query);
  const std::string done = "document.getElementById('results').getAttribute('aria-label') === " +
                           json_string("Files that match " + query) +
                           " && /(match|matches|shown|index could not be read)\\.$/.test("
                           "document.getElementById('status').textContent)";
  if (!wait_for(browser, done))
    return "no answer: " + evaluate(browser, "document.getElementById('status').textContent");
  return evaluate(browser, "document.getElementById('status').textContent");
}

// A decoded PNG: 8-bit RGB or RGBA, not interlaced, as RGB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

uint32_t big_endian(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
         static_cast<uint8_t>(bytes[at + 3]);
}

int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// False for what this reader does not take.
bool decode_png(const std::string& png, Picture& picture) {
  if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  std::string data;
  int channels = 0;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = big_endian(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (at + 12 + length > png.size()) return false;
    if (type == "IHDR") {
      picture.width = static_cast<int>(big_endian(png, at + 8));
      picture.height = static_cast<int>(big_endian(png, at + 12));
      const int depth = png[at + 16], color = png[at + 17], interlace = png[at + 20];
      if (depth != 8 || interlace != 0 || (color != 2 && color != 6)) return false;
      channels = color == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      data += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  if (channels == 0) return false;
  const size_t stride = static_cast<size_t>(picture.width) * channels;
  std::vector<uint8_t> raw((stride + 1) * picture.height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()) !=
          Z_OK ||
      size != raw.size())
    return false;
  std::vector<uint8_t> line(stride), previous(stride, 0);
  picture.rgb.clear();
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* in = &raw[y * (stride + 1) + 1];
    for (size_t x = 0; x < stride; ++x) {
      const int left = x >= static_cast<size_t>(channels) ? line[x - channels] : 0;
      const int up = previous[x];
      const int corner = x >= static_cast<size_t>(channels) ? previous[x - channels] : 0;
      const int predictor = filter == 1   ? left
                            : filter == 2 ? up
                            : filter == 3 ? (left + up) / 2
                            : filter == 4 ? paeth(left, up, corner)
                                          : 0;
      line[x] = static_cast<uint8_t>(in[x] + predictor);
    }
    for (size_t x = 0; x < stride; x += channels)
      picture.rgb.insert(picture.rgb.end(), &line[x], &line[x] + 3);
    previous = line;
  }
  return true;
}

// The share of 8x8 blocks whose mean brightness differs by more than 12 of 255 between two
// pictures of one size: text that moves by a line or a column changes many blocks, a glyph
// drawn a shade lighter none.
double differing_share(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return 1;
  const int block = 8;
  int blocks = 0, differing = 0;
  for (int by = 0; by < a.height; by += block) {
    for (int bx = 0; bx < a.width; bx += block) {
      long sum_a = 0, sum_b = 0, count = 0;
      for (int y = by; y < std::min(by + block, a.height); ++y) {
        for (int x = bx; x < std::min(bx + block, a.width); ++x) {
          const size_t at = (static_cast<size_t>(y) * a.width + x) * 3;
          sum_a += a.rgb[at] * 30 + a.rgb[at + 1] * 59 + a.rgb[at + 2] * 11;
          sum_b += b.rgb[at] * 30 + b.rgb[at + 1] * 59 + b.rgb[at + 2] * 11;
          count += 100;
        }
      }
      blocks++;
      if (std::abs(sum_a - sum_b) > 12 * count) differing++;
    }
  }
  return static_cast<double>(differing) / blocks;
}

// The share of blocks that may differ. Antialiasing and a glyph's shade change none; the same
// page in another sans-serif font changes 1 to 9 %, a file list that loses its grid 7 to 19 %.
constexpr double picture_tolerance = 0.03;

class CatalogueBrowser : public TempDirTest {
 protected:
  void SetUp() override {
    chromium = find_chromium();
    if (chromium.empty())
      GTEST_SKIP() << "no chromium on PATH: the web catalogue is not checked in a browser";
    TempDirTest::SetUp();
    folder = root + "/web";
    mkdir(folder.c_str(), 0755);
    std::vector<CatalogueArea> areas = small_board();
    areas.push_back(hostile_area());
    areas.push_back(big_area(9, 3000));
    write_web_folder(folder, areas);
    ASSERT_TRUE(host_exists(folder + "/S00002.JS")) << "the big area should need two parts";
    ASSERT_TRUE(start_browser(browser, chromium, root + "/profile"));
    ASSERT_TRUE(open_page(browser)) << "no page from " << chromium;
  }
  void TearDown() override {
    stop_browser(browser);
    if (!chromium.empty()) TempDirTest::TearDown();
  }
  std::string url(const std::string& page) { return "file://" + folder + "/" + page; }

  std::string chromium;
  std::string folder;
  Browser browser;
};

}  // namespace

TEST_F(CatalogueBrowser, TypingSearchesTheWholeBoard) {
  ASSERT_TRUE(navigate(browser, url("INDEX.HTM")));
  EXPECT_EQ(evaluate(browser, "document.getElementById('search').hidden"), "false");
  EXPECT_EQ(search(browser, "keen"), "1 file matches.");
  EXPECT_EQ(evaluate(browser, "document.querySelector('#results a').getAttribute('href')"),
            "A00001.HTM#a1-KEEN4.ZIP");
  EXPECT_EQ(evaluate(browser, "document.querySelector('#results .where').textContent"),
            "Games \xC2\xB7 303 KB \xC2\xB7 2026-12-30");
  // Every word must be in the name or the description; a file of the second part is found.
  EXPECT_EQ(search(browser, "numbered 2999"), "1 file matches.");
  EXPECT_EQ(evaluate(browser, "document.querySelector('#results a').getAttribute('href')"),
            "A00009.HTM#a9-F02999.ZIP");
  EXPECT_EQ(search(browser, "numbered file"), "3000 files match; the first 100 are shown.");
  EXPECT_EQ(evaluate(browser, "document.querySelectorAll('#results li').length"), "100");
  // The duplicate and the offline file carry their marks in the results too.
  EXPECT_EQ(search(browser, "pkzip"), "2 files match.");
  EXPECT_EQ(evaluate(browser, "document.querySelectorAll('#results .dup').length"), "2");
  EXPECT_EQ(search(browser, "wolfenstein"), "1 file matches.");
  EXPECT_EQ(evaluate(browser, "document.querySelector('#results .off').textContent"), "offline");
  EXPECT_EQ(search(browser, "nothing like this"), "No file matches.");
  // What is typed is text, not a pattern: a dot is a dot, a bracket is no error.
  EXPECT_EQ(search(browser, "2.04G"), "2 files match.");
  EXPECT_EQ(search(browser, "2?04g"), "No file matches.");
  EXPECT_EQ(search(browser, "[("), "No file matches.");
}

// Whatever a list or a name holds shows as text: nothing in it runs, no element or handler
// comes of it, and the title stays the page's own.
TEST_F(CatalogueBrowser, HostileTextsRunNothing) {
  const std::string nothing_ran =
      "document.images.length === 0 && "
      "[...document.scripts].every(s => /^(SEARCH|S[0-9]{5})\\.JS$/.test(s.getAttribute('src') || "
      "'')) && "
      "![...document.querySelectorAll('*')].some(e => [...e.attributes].some(a => "
      "a.name.startsWith('on')))";
  ASSERT_TRUE(navigate(browser, url("INDEX.HTM")));
  EXPECT_EQ(search(browser, "pwned"), "2 files match.");
  EXPECT_EQ(evaluate(browser, "document.title"), "Files of The Night Owl BBS");
  EXPECT_EQ(evaluate(browser, nothing_ran), "true");
  EXPECT_EQ(evaluate(browser, "document.querySelector('#results .line').textContent"),
            "<script>document.title='pwned'</script>");
  EXPECT_EQ(evaluate(browser, "document.querySelectorAll('tbody a')[3].textContent"),
            "Art <b>\"bold\"</b> & 'more'");

  ASSERT_TRUE(navigate(browser, url("A00001.HTM#a7")));
  EXPECT_EQ(evaluate(browser, "document.title"), "Areas from 1 \xC2\xB7 The Night Owl BBS");
  EXPECT_EQ(evaluate(browser, nothing_ran), "true");
  EXPECT_EQ(evaluate(browser, "document.querySelector('#a7 h2').lastChild.textContent"),
            "Art <b>\"bold\"</b> & 'more'");
  EXPECT_EQ(evaluate(browser, "document.querySelector('#a7 .summary').textContent"),
            "2 files \xC2\xB7 1.3 KB \xC2\xB7 disk \"><script>document.title='pwned'</script>");
  EXPECT_EQ(evaluate(browser, "document.querySelector('[id=\"a7-EVIL.ZIP\"] pre').textContent"),
            "<script>document.title='pwned'</script>\n"
            "\"><img src=x onerror=\"document.title='pwned'\">\n"
            "</script><script>document.title='pwned'</script>");
  EXPECT_EQ(evaluate(browser, "document.querySelector('[id=\"a7-ART.DIZ\"] pre').textContent"),
            "' onmouseover='document.title=\"pwned\"' x='\n"
            "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90 <!-- &amp; "
            "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\xE2\x96\x88");
}

TEST_F(CatalogueBrowser, PagesReadWithScriptsOff) {
  call(browser, "Emulation.setScriptExecutionDisabled", "{\"value\":true}");
  ASSERT_TRUE(navigate(browser, url("A00001.HTM")));
  EXPECT_EQ(evaluate(browser, "getComputedStyle(document.getElementById('search')).display"),
            "none");
  EXPECT_EQ(evaluate(browser,
                     "[...document.querySelectorAll('#a1 .file .name')].map(n => "
                     "n.firstChild.textContent.trim()).join(' ')"),
            "DOOM.ZIP KEEN4.ZIP WOLF3D.ZIP PKZ204G.EXE TETRIS.ZIP");
  // The page shows its areas one after another, each under its heading.
  EXPECT_EQ(evaluate(browser,
                     "[...document.querySelectorAll('section.area')].map(s => s.id + ':' + "
                     "s.querySelector('h2 .kicker').textContent).join(' ')"),
            "a1:Area 1 a2:Area 2 a3:Area 3 a7:Area 7");
  EXPECT_EQ(evaluate(browser, "document.querySelector('.file .desc').textContent"),
            "Doom shareware episode");
  ASSERT_TRUE(navigate(browser, url("INDEX.HTM")));
  EXPECT_EQ(
      evaluate(
          browser,
          "[...document.querySelectorAll('tbody a')].map(a => a.getAttribute('href')).join(' ')"),
      "A00001.HTM#a1 A00001.HTM#a2 A00001.HTM#a3 A00001.HTM#a7 A00009.HTM#a9");
}

// The index and an area page at a desktop's and a phone's width, against their reference
// pictures.
TEST_F(CatalogueBrowser, PagesLookAsTheyShould) {
  struct Shot {
    std::string page;
    int width, height;
    bool mobile;
    std::string query;  // typed in the search box before the picture is taken
    std::string picture;
  };
  const std::vector<Shot> shots = {
      {"INDEX.HTM", 1280, 900, false, "", "index-1280x900.png"},
      {"INDEX.HTM", 390, 844, true, "", "index-390x844.png"},
      {"A00001.HTM", 1280, 900, false, "", "area-1280x900.png"},
      {"A00001.HTM", 390, 844, true, "", "area-390x844.png"},
      {"A00001.HTM#a3", 1280, 900, false, "zip", "search-1280x900.png"},
      {"A00001.HTM#a3", 390, 844, true, "zip", "search-390x844.png"},
  };
  const bool update = std::getenv("VESKADO_UPDATE_PICTURES") != nullptr;
  std::vector<Picture> taken;
  for (const Shot& shot : shots) {
    call(browser, "Emulation.setDeviceMetricsOverride",
         "{\"width\":" + std::to_string(shot.width) + ",\"height\":" + std::to_string(shot.height) +
             ",\"deviceScaleFactor\":1,\"mobile\":" + (shot.mobile ? "true" : "false") + "}");
    ASSERT_TRUE(navigate(browser, url(shot.page)));
    if (!shot.query.empty()) search(browser, shot.query);
    const std::string png = base64_decoded(
        string_field(call(browser, "Page.captureScreenshot", "{\"format\":\"png\"}"), "data"));
    write_host_file(root + "/" + shot.picture, png);
    const std::string reference =
        std::string(VESKADO_SOURCE_DIR "/tests/report/pictures/") + shot.picture;
    if (update) write_host_file(reference, png);
    Picture actual, expected;
    ASSERT_TRUE(decode_png(png, actual)) << shot.picture;
    ASSERT_TRUE(decode_png(read_host_file(reference), expected)) << "no reference " << reference;
    EXPECT_EQ(actual.width, shot.width);
    EXPECT_LE(differing_share(actual, expected), picture_tolerance)
        << shot.picture << " differs from " << reference << "; taken: " << root << "/"
        << shot.picture;
    taken.push_back(actual);
  }
  // The comparison tells pages apart: the index is not the area page.
  EXPECT_GT(differing_share(taken[0], taken[2]), picture_tolerance);
}
