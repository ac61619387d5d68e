#!/usr/bin/env bash
# The JavaScript the main window loads before its first paint: the document's module scripts and
# preloads and everything they import statically, gzip-compressed, against the budget; and what
# each tab loads when it is first opened (run by hand, after tools/build).
# Usage: bench/first_script_size.sh [page build folder, default build/webui]
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - "${1:-build/webui}" <<'PY'
import gzip, pathlib, re, sys

root = pathlib.Path(sys.argv[1])
budget = 120 * 1000
quote = "[\"'`]"
static_import = re.compile(r"(?:^|[;\n}])\s*import\s*(?:[\w$*{}\s,]+?\s*from\s*)?" + quote + r"\./([\w.\-]+\.js)" + quote)
dynamic_import = re.compile(r"import\(\s*" + quote + r"\./([\w.\-]+\.js)" + quote + r"\s*\)")

def gz(path):
    return len(gzip.compress(path.read_bytes(), 9))

def closure(names, folder):
    seen, todo = [], list(names)
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.append(name)
        todo += static_import.findall((folder / name).read_text())
    return seen

html = (root / "index.html").read_text()
first = [m.split("/")[-1] for m in re.findall(r'<script[^>]*type="module"[^>]*src="([^"]+\.js)"', html)]
first += [m.split("/")[-1] for m in re.findall(r'<link[^>]*rel="modulepreload"[^>]*href="([^"]+\.js)"', html)]
assets = root / "assets"
loaded = closure(first, assets)
total = sum(gz(assets / n) for n in loaded)
for n in sorted(loaded):
    print(f"  {gz(assets / n) / 1000:7.1f} KB  {n}")
print(f"main window, first JavaScript: {total / 1000:.1f} KB gzip (budget {budget // 1000} KB, {total / budget:.2f}x)")
later = set()
for n in loaded:
    later.update(dynamic_import.findall((assets / n).read_text()))
for n in sorted(later - set(loaded)):
    extra = [m for m in closure([n], assets) if m not in loaded]
    print(f"  on first use: {n}: {sum(gz(assets / m) for m in extra) / 1000:.1f} KB gzip more")
PY
