# One category of the file scan. The host runs this text unchanged as "python3 -I -B -u -c <text>"
# and sends its data as one JSON object on standard input:
#   {"package_dir": <folder holding tovra_dashboard, or "">, "folders": [...], "category": <name>,
#    "excluded": [folders never entered], "temp_rule": "any" or "own-settled"}
# Output lines: "FILECOUNT:<n>" as files are found, then one "RESULT:<JSON array of records>", the
# records compact and in the form the host writes them.
import sys, json, os, logging, stat, time

logging.disable(logging.CRITICAL)

job = json.loads(sys.stdin.buffer.read())
package_dir = job["package_dir"]
if package_dir:
    sys.path.insert(0, package_dir)
    os.chdir(package_dir)

from tovra_dashboard.file_scanner import LocalDays, record_json, walk_files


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


def settled_own_file(st, lower_name):
    if lower_name in lock_names or lower_name.endswith(lock_endings):
        return False
    return stat.S_ISREG(st.st_mode) and st.st_uid == own_uid and st.st_mtime <= settled_before

# In temporary folders, leave alone what build tools and this program's own web view keep there.
skipped_folders = ("/node_modules/", "/.npm/", "/.ccache/", "/webkitgtk/")
skipped_endings = (".ses", ".d", ".o", ".gch", "~")

# Two folders can yield the same path only when one lies inside the other, and one walk yields
# each path once where letter case matters; only then are the paths seen kept, to drop repeats.
prefixes = [os.path.normcase(p if p.endswith((os.sep, os.altsep or os.sep)) else p + os.sep)
            for p in scan_paths]
track_seen = os.path.normcase("A") != "A" or any(
    i != j and prefixes[j].startswith(prefixes[i])
    for i in range(len(prefixes)) for j in range(len(prefixes)))
seen_paths = set()

# The records go straight into the result as compact JSON; the text is built in chunks so that
# memory holds little more than the result itself, chunks small enough for the allocator to
# reuse their room instead of asking the system for fresh memory each time.
result = bytearray()
chunk = []
days = LocalDays()
now = time.time()
count = 0
for sp in scan_paths:
    try:
        for path, name, st in walk_files([sp], excluded):
            if is_temp:
                lower_path = path.lower().replace("\\", "/")
                lower_name = name.lower()
                if any(s in lower_path for s in skipped_folders):
                    continue
                if lower_name == ".gitignore" or lower_name.endswith(skipped_endings):
                    continue
                if settled_temp and not settled_own_file(st, lower_name):
                    continue
            count += 1
            if count % 200 == 0:
                print("FILECOUNT:" + str(count), flush=True)
            if track_seen:
                key = os.path.normcase(path)
                if key in seen_paths:
                    continue
                seen_paths.add(key)
            chunk.append(record_json(path, name, st, days, now))
            if len(chunk) == 256:
                if result:
                    result += b","
                result += ",".join(chunk).encode()
                chunk.clear()
    except Exception:
        pass
if chunk:
    if result:
        result += b","
    result += ",".join(chunk).encode()
del chunk, seen_paths

print("FILECOUNT:" + str(count), flush=True)


try:
    # A larger pipe lets the result travel in a few hand-overs to the host.
    import fcntl
    fcntl.fcntl(sys.stdout.fileno(), fcntl.F_SETPIPE_SZ, 1 << 20)
except (ImportError, AttributeError, OSError, ValueError):
    pass


def write_all(data):
    view = memoryview(data)
    while view:
        view = view[sys.stdout.buffer.write(view):]


sys.stdout.flush()
write_all(b"RESULT:[")
write_all(result)
write_all(b"]\n")
sys.stdout.buffer.flush()
