#include "report/catalogue_web.h"

// System fonts only; the monospace stack starts with fonts that hold the box drawing
// characters, so a frame's lines meet. One column below 44rem, a row of four columns above.
const char* const catalogue_style_sheet = R"(:root {
  color-scheme: light dark;
  --bg: #f4f5f7; --fg: #1c2230; --muted: #5b6474; --card: #fff; --line: #dfe3ea;
  --accent: #1d5bb8; --accent-bg: #e7effb; --warn: #8f4300; --warn-bg: #fdefdd;
  --mono: ui-monospace, "DejaVu Sans Mono", "Liberation Mono", "Cascadia Mono", Menlo, Consolas,
    monospace;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #13161b; --fg: #e3e6eb; --muted: #98a1b0; --card: #1b1f27; --line: #2b313c;
    --accent: #80b1ff; --accent-bg: #1e2b43; --warn: #ffb56b; --warn-bg: #392816;
  }
}
* { box-sizing: border-box; }
[hidden] { display: none !important; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body {
  margin: 0; background: var(--bg); color: var(--fg);
  font: 16px/1.5 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial,
    "Liberation Sans", "DejaVu Sans", sans-serif;
}
a { color: var(--accent); text-decoration: none; }
a:hover, a:focus { text-decoration: underline; }
.wrap { max-width: 64rem; margin: 0 auto; padding: 0 1rem; }
.top { background: var(--card); border-bottom: 1px solid var(--line); }
.top .wrap {
  display: flex; flex-wrap: wrap; align-items: baseline; gap: .1rem 1rem; padding-block: .9rem;
}
.board { font-size: 1.25rem; font-weight: 700; color: var(--fg); }
.asof { color: var(--muted); font-size: .9rem; }
.search { margin-top: 1.25rem; }
.search input {
  width: 100%; font: inherit; padding: .6rem .85rem; color: var(--fg); background: var(--card);
  border: 1px solid var(--line); border-radius: .5rem;
}
.search input:focus { outline: 2px solid var(--accent); outline-offset: 0; border-color: transparent; }
.status { color: var(--muted); font-size: .9rem; margin: .4rem 0 0; }
.status:empty { display: none; }
.results { list-style: none; margin: .25rem 0 0; padding: 0; }
.results:empty { display: none; }
.results li {
  display: grid; grid-template-columns: minmax(0, 1fr) auto; gap: 0 1rem; padding: .5rem .75rem;
  background: var(--card); border: 1px solid var(--line); border-top-width: 0;
}
.results li:first-child { border-top-width: 1px; border-radius: .5rem .5rem 0 0; }
.results li:last-child { border-radius: 0 0 .5rem .5rem; }
.results li:only-child { border-radius: .5rem; }
.results .where {
  max-width: 32rem; color: var(--muted); font-size: .9rem; text-align: right; overflow-wrap: anywhere;
}
.results .line {
  grid-column: 1 / -1; font: .875rem/1.35 var(--mono); white-space: pre; overflow: hidden;
  text-overflow: ellipsis;
}
main { padding-bottom: 1.5rem; }
h1, h2 { font-size: 1.6rem; line-height: 1.25; margin: 1.25rem 0 .25rem; }
.kicker {
  display: block; color: var(--muted); font-size: .8rem; font-weight: 600; letter-spacing: .06em;
  text-transform: uppercase;
}
.back { margin: 1rem 0 0; font-size: .9rem; }
.back + h1, .back + .area h2 { margin-top: .5rem; }
.area + .area h2 { margin-top: 2.25rem; }
.summary, .none { color: var(--muted); margin: 0 0 1rem; }
table.areas {
  width: 100%; border-collapse: separate; border-spacing: 0; background: var(--card);
  border: 1px solid var(--line); border-radius: .5rem; margin-top: 1rem;
}
.areas th, .areas td {
  padding: .55rem .75rem; text-align: left; vertical-align: baseline;
  border-bottom: 1px solid var(--line);
}
.areas th {
  color: var(--muted); font-size: .78rem; font-weight: 600; letter-spacing: .05em;
  text-transform: uppercase;
}
.areas td { overflow-wrap: anywhere; }
.areas .num { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
.areas tbody tr:hover { background: var(--accent-bg); }
.areas tfoot td { border-bottom: 0; font-weight: 600; }
.label, .tag {
  display: inline-block; font: 600 .72rem/1.6 system-ui, -apple-system, "Segoe UI", Roboto,
    Arial, "Liberation Sans", "DejaVu Sans", sans-serif;
  padding: 0 .45rem; border-radius: .25rem; background: var(--accent-bg); color: var(--accent);
  vertical-align: .1em; overflow-wrap: anywhere;
}
.tag.off { background: var(--warn-bg); color: var(--warn); }
.files {
  list-style: none; margin: 0; padding: 0; background: var(--card);
  border: 1px solid var(--line); border-radius: .5rem;
}
.file {
  display: grid; grid-template-columns: 10.5rem 5rem 6.5rem minmax(0, 1fr); gap: 0 1rem;
  align-items: baseline; padding: .6rem .75rem; border-bottom: 1px solid var(--line);
}
.file:last-child { border-bottom: 0; }
.file:target { background: var(--accent-bg); }
.name { font-family: var(--mono); font-weight: 700; overflow-wrap: anywhere; }
.offline .name { color: var(--muted); }
.size, .date { color: var(--muted); font-size: .9rem; white-space: nowrap; font-variant-numeric: tabular-nums; }
.size { text-align: right; }
.desc { margin: 0; font: .875rem/1.2 var(--mono); white-space: pre-wrap; overflow-wrap: anywhere; }
.foot { color: var(--muted); font-size: .85rem; padding: 1rem 0 2rem; border-top: 1px solid var(--line); }
@media (max-width: 44rem) {
  .wrap { padding: 0 .75rem; }
  h1, h2 { font-size: 1.35rem; }
  .areas th, .areas td { padding: .5rem; }
  .file { grid-template-columns: minmax(0, 1fr) auto auto; gap: .1rem .75rem; padding: .6rem; }
  .file .desc { grid-column: 1 / -1; margin-top: .35rem; }
  .size { order: 2; }
  .date { order: 3; }
  .desc { order: 4; }
  .results li { grid-template-columns: minmax(0, 1fr); padding: .5rem .6rem; }
  .results .where { text-align: left; }
}
)";

// The search: at the first key typed it reads the parts of the index in turn, and on each
// input shows the first 100 files whose name or description holds each word typed, in any
// case. A word is matched as a case-blind pattern of its literal text rather than against a
// lowered copy of every file, which for 300,000 files would take some 60 MB more. What it shows
// it builds with textContent, never as HTML.
const char* const catalogue_search_script = R"JS(var veskadoSearch = (function () {
  var box = document.getElementById("search");
  var input = document.getElementById("query");
  var status = document.getElementById("status");
  var results = document.getElementById("results");
  var areas = [];
  var loaded = 0, loading = false, failed = false, timer = 0, shown = 0;
  var limit = 100;

  function five(n) { var s = "0000" + n; return s.slice(s.length - 5); }
  function size(bytes) {
    if (bytes < 1024) return bytes + " B";
    var units = ["KB", "MB", "GB", "TB", "PB"], value = bytes / 1024, unit = 0;
    while (value >= 1023.5 && unit < units.length - 1) { value /= 1024; unit++; }
    return (value < 10 ? value.toFixed(1) : value.toFixed(0)) + " " + units[unit];
  }
  function load() {
    if (loading || failed || loaded >= veskadoSearchParts) return;
    loading = true;
    var script = document.createElement("script");
    script.src = "S" + five(loaded + 1) + ".JS";
    script.onload = function () {
      loading = false;
      loaded++;
      if (loaded === veskadoSearchParts || Date.now() - shown > 400) show();
      load();
    };
    script.onerror = function () { loading = false; failed = true; show(); };
    document.body.appendChild(script);
  }
  function terms() {
    return input.value.split(/\s+/).filter(Boolean).map(function (word) {
      return new RegExp(word.replace(/[\\^$.*+?()[\]{}|]/g, "\\$&"), "i");
    });
  }
  function holds(file, words) {
    for (var i = 0; i < words.length; i++)
      if (!words[i].test(file[0]) && !words[i].test(file[4])) return false;
    return true;
  }
  function span(kind, text) {
    var element = document.createElement("span");
    element.className = kind;
    element.textContent = text;
    return element;
  }
  function item(area, file) {
    var li = document.createElement("li");
    var link = document.createElement("a");
    link.href = "A" + five(area[1]) + ".HTM#" + encodeURIComponent("a" + area[0] + "-" + file[0]);
    link.className = "name";
    link.textContent = file[0];
    var head = document.createElement("div");
    head.appendChild(link);
    if (file[3] & 1) { head.appendChild(document.createTextNode(" ")); head.appendChild(span("tag off", "offline")); }
    if (file[3] & 2) { head.appendChild(document.createTextNode(" ")); head.appendChild(span("tag dup", "also in another area")); }
    li.appendChild(head);
    var where = file[1] === null ? area[2] : area[2] + " · " + size(file[1]) + " · " + file[2];
    li.appendChild(span("where", where));
    li.appendChild(span("line", file[4].split("\n")[0]));
    return li;
  }
  function show() {
    shown = Date.now();
    var words = terms(), count = 0, list = document.createDocumentFragment();
    results.textContent = "";
    results.setAttribute("aria-label", "Files that match " + input.value);
    if (!words.length) { status.textContent = ""; return; }
    for (var a = 0; a < areas.length; a++) {
      var files = areas[a][3];
      for (var f = 0; f < files.length; f++) {
        if (!holds(files[f], words)) continue;
        if (++count <= limit) list.appendChild(item(areas[a], files[f]));
      }
    }
    results.appendChild(list);
    var text = count === 0 ? "No file matches" : count === 1 ? "1 file matches" : count + " files match";
    if (count > limit) text += "; the first " + limit + " are shown";
    if (failed) text += ". Part of the index could not be read";
    else if (loaded < veskadoSearchParts) text += " so far; reading the index (" + loaded + " of " + veskadoSearchParts + ")";
    status.textContent = text + ".";
  }
  input.addEventListener("input", function () {
    load();
    clearTimeout(timer);
    timer = setTimeout(show, 60);
  });
  box.hidden = false;
  return {
    part: function (list) { for (var i = 0; i < list.length; i++) areas.push(list[i]); }
  };
})();
)JS";
