# One category of the file scan. The host runs this text unchanged as "python3 -I -B -u -c <text>"
# and sends its data as one JSON object on standard input:
#   {"package_dir": <folder holding tovra_dashboard, or "">, "folders": [...], "category": <name>,
#    "excluded": [folders never entered], "temp_rule": "any" or "own-settled"}
# Output lines: "FILECOUNT:<n>" as files are found, then one "RESULT:<JSON array of records>".
import sys, json, os, logging, stat, time

logging.disable(logging.CRITICAL)

job = json.loads(sys.stdin.buffer.read())
package_dir = job["package_dir"]
if package_dir:
    sys.path.insert(0, package_dir)
    os.chdir(package_dir)

from tovra_dashboard.file_scanner import scan_directories


def folder_key(p):
    return os.path.normcase(os.path.normpath(p))


scan_paths = []
seen_folders = set()
for p in job["folders"]:
    if not os.path.exists(p):
        continue
    key = folder_key(p)
    if key in seen_folders:
        continue
    seen_folders.add(key)
    scan_paths.append(p)

excluded = job.get("excluded", [])
is_temp = job["category"] == "Temp Files"
# Where a file in use can be deleted, a temporary folder offers only the user's own regular files
# left unchanged for a day, and never the lock and pid files other programs rely on.
settled_temp = is_temp and job.get("temp_rule") == "own-settled"
settled_before = time.time() - 86400
own_uid = os.getuid() if hasattr(os, "getuid") else None
lock_endings = (".lock", "-lock", "_lock", ".lck", ".pid", "-pid", "_pid")
lock_names = ("lock", "lockfile", "pid")


def settled_own_file(path, lower_name):
    if lower_name in lock_names or lower_name.endswith(lock_endings):
        return False
    try:
        st = os.lstat(path)
    except (OSError, ValueError):
        return False
    return stat.S_ISREG(st.st_mode) and st.st_uid == own_uid and st.st_mtime <= settled_before

# In temporary folders, leave alone what build tools and this program's own web view keep there.
skipped_folders = ("/node_modules/", "/.npm/", "/.ccache/", "/webkitgtk/")
skipped_endings = (".ses", ".d", ".o", ".gch", "~")

found = []
count = 0
for sp in scan_paths:
    try:
        batch = scan_directories([sp], excluded, progress_callback=None)
        for f in batch:
            if is_temp:
                lower_path = f.get("path", "").lower().replace("\\", "/")
                lower_name = f.get("name", "").lower()
                if any(s in lower_path for s in skipped_folders):
                    continue
                if lower_name == ".gitignore" or lower_name.endswith(skipped_endings):
                    continue
                if settled_temp and not settled_own_file(f.get("path", ""), lower_name):
                    continue
            found.append(f)
            count += 1
            if count % 200 == 0:
                print("FILECOUNT:" + str(count), flush=True)
    except Exception:
        pass

print("FILECOUNT:" + str(len(found)), flush=True)

out = []
seen_paths = set()
day_texts = {}  # formatting a date is slow; most files share a few thousand days
for f in found:
    key = os.path.normcase(f.get("path", ""))
    if not key or key in seen_paths:
        continue
    seen_paths.add(key)
    mod_date = f.get("modified_date")
    if mod_date:
        day = mod_date.date()
        modified = day_texts.get(day)
        if modified is None:
            modified = day_texts[day] = mod_date.strftime("%Y-%m-%d")
        last_modified = int(mod_date.timestamp())
    else:
        modified = "Unknown"
        last_modified = None
    out.append({
        "path": f.get("path", ""),
        "name": f.get("name", ""),
        "size": f.get("size", 0),
        "modified": modified,
        "last_modified": last_modified,
        "classification_tags": f.get("classification_tags", []),
    })

print("RESULT:" + json.dumps(out), flush=True)
