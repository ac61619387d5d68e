"""Walks folders and describes the regular files found in them.

scan_directories(folders, excluded, progress_callback=None) yields one record per regular file:
a dict with "path", "name", "size" (bytes), "modified_date" (a local datetime, or None when the
time cannot be represented) and "classification_tags" (a list of short labels, see classify).

Links are never followed (a link is neither listed nor entered); folders and files that cannot
be read are skipped. Names that are not valid UTF-8 come out with U+FFFD in place of each bad
byte sequence, so every text can be written as strict UTF-8.

walk_files(folders, excluded) is the same walk without the records: it yields (path, name,
stat result) per file. walk_folders(folders, excluded) yields the same files a folder at a time,
and folder_records(prefix, files, days, now) writes the records of such a batch as the host reads
them, so a caller that only passes the records on builds no dict per file.
"""
import os
import time

try:
    # The C encoder alone: the json package would import re and its decoder too.
    from _json import encode_basestring as _encode_text  # JSON string, non-ASCII kept as it is
except ImportError:
    from json.encoder import encode_basestring as _encode_text

__all__ = ["scan_directories", "classify", "walk_files", "walk_folders", "folder_records",
           "LocalDays"]

_LARGE_BYTES = 100 * 1024 * 1024
_OLD_SECONDS = 365 * 24 * 3600

_TAGS_BY_EXTENSION = {}
for _tag, _extensions in (
    ("temporary", ".tmp .temp .bak .old .swp .swo .part .partial .crdownload .download .dmp"),
    ("log", ".log .etl .trace"),
    ("installer", ".exe .msi .msix .msixbundle .appx .deb .rpm .dmg .pkg .appimage .snap .flatpak"),
    ("archive", ".zip .rar .7z .tar .gz .tgz .bz2 .xz .zst .iso .img .cab"),
    ("video", ".mp4 .mkv .avi .mov .wmv .webm .m4v .flv"),
    ("audio", ".mp3 .flac .wav .aac .ogg .m4a .wma .opus"),
    ("image", ".jpg .jpeg .png .gif .bmp .webp .heic .tif .tiff .raw"),
    ("document", ".pdf .doc .docx .xls .xlsx .ppt .pptx .odt .ods .odp .txt .rtf .csv"),
):
    for _extension in _extensions.split():
        _TAGS_BY_EXTENSION[_extension] = _tag


def _clean(text):
    """The text as strict UTF-8 can carry it: undecodable bytes become U+FFFD."""
    try:
        text.encode("utf-8")
        return text
    except UnicodeEncodeError:
        return text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def _tag_key(name, size, mtime, now):
    """What the labels of a file depend on; equal keys give equal labels."""
    dot = name.rfind(".")
    kind = _TAGS_BY_EXTENSION.get(name[dot:].lower()) if dot > 0 else None
    return (kind, name.startswith("~$") and kind != "temporary", size >= _LARGE_BYTES,
            now - mtime >= _OLD_SECONDS, name.startswith("."))


def _tags_of_key(key):
    kind, temporary, large, old, hidden = key
    tags = [kind] if kind is not None else []
    for wanted, tag in ((temporary, "temporary"), (large, "large"), (old, "old"),
                        (hidden, "hidden")):
        if wanted:
            tags.append(tag)
    return tags


def classify(name, size, mtime, now):
    """The labels of one file: its kind by extension ("temporary", "log", "installer",
    "archive", "video", "audio", "image", "document"), then "large" (100 MiB or more), "old"
    (unchanged for a year) and "hidden" (a name beginning with a dot)."""
    return _tags_of_key(_tag_key(name, size, mtime, now))


# Reading a folder through its descriptor lets each file be examined relative to it, which saves
# the system walking the whole path again for every file.
_BY_DESCRIPTOR = os.scandir in os.supports_fd and os.stat in os.supports_dir_fd
_SEPARATORS = tuple(s for s in (os.sep, os.altsep) if s)


def _open_folder(folder):
    """What os.scandir reads and what to close afterwards (None for a path)."""
    if not _BY_DESCRIPTOR:
        return folder, None
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | getattr(os, "O_CLOEXEC", 0))
    return fd, fd


# Folders whose files are never junk, whatever their size or age, so no walk enters them: the
# internals of a version-control repository (losing one file breaks the repository) and the
# stores of the user's passwords and keys. Compared in lower case.
_NEVER_ENTERED = frozenset((".git", ".hg", ".svn", ".bzr", "keyrings", "kwalletd", ".ssh",
                            ".gnupg", ".password-store"))
# Windows keeps the credential store and the keys that protect it in these folders of
# AppData's "Microsoft" folders.
_MICROSOFT_STORES = frozenset(("credentials", "protect", "vault", "crypto"))


def _never_entered(parent_name, name):
    lower = name.lower()
    return lower in _NEVER_ENTERED or (lower in _MICROSOFT_STORES
                                       and parent_name.lower() == "microsoft")


def walk_folders(folders, excluded=()):
    """Yields (prefix, files) for each folder read under each of `folders`, in order, depth
    first: `prefix` is the folder's text ending in a separator and `files` a list of (name, stat
    result) of the regular files directly in it, in the order read (texts cleaned, links neither
    listed nor entered, `excluded` folders, version-control internals and credential stores not
    entered). A folder without such files may be left out."""
    excluded_set = {os.path.normpath(os.fspath(p)) for p in excluded}
    # This loop runs once per file; it is kept flat and its look-ups local on purpose.
    scandir = os.scandir
    separators = _SEPARATORS
    for top in folders:
        pending = [os.fspath(top)]
        while pending:
            folder = pending.pop()
            prefix = folder if folder.endswith(separators) else folder + os.sep
            parent_name = os.path.basename(folder.rstrip("".join(separators)))
            below = []
            files = []
            add = files.append
            to_close = None
            try:
                target, to_close = _open_folder(folder)
                with scandir(target) as entries:
                    for entry in entries:
                        try:
                            if entry.is_dir(follow_symlinks=False):
                                if not _never_entered(parent_name, entry.name):
                                    below.append(prefix + entry.name)
                                continue
                            if not entry.is_file(follow_symlinks=False):
                                continue
                            add((entry.name, entry.stat(follow_symlinks=False)))
                        except OSError:
                            continue
            except OSError:
                # A folder that cannot be read, or that went away while it was read: the files
                # read before stay.
                pass
            finally:
                if to_close is not None:
                    os.close(to_close)
            if files:
                # A separator ends the prefix, so no bad sequence spans it and the name: each
                # part is cleaned alone.
                if not prefix.isascii():
                    prefix = _clean(prefix)
                yield prefix, [f if f[0].isascii() else (_clean(f[0]), f[1]) for f in files]
            if excluded_set:
                below = [p for p in below if os.path.normpath(p) not in excluded_set]
            below.reverse()
            pending.extend(below)


def walk_files(folders, excluded=()):
    """Yields (path, name, stat result) for each regular file under each of `folders`, in order,
    depth first, as scan_directories describes them (texts cleaned, links neither listed nor
    entered, `excluded` folders not entered)."""
    for prefix, files in walk_folders(folders, excluded):
        for name, st in files:
            yield prefix + name, name, st


def scan_directories(folders, excluded=(), progress_callback=None):
    """Yields a record for each regular file under each of `folders`, in order, depth first.

    `excluded` names folders (spelled as the walk meets them) that are not entered.
    `progress_callback`, when given, is called with the number of files found so far, every
    1,000 files and once at the end.
    """
    import datetime  # here, so that a scan that only writes records never loads it

    now = time.time()
    count = 0
    fromtimestamp = datetime.datetime.fromtimestamp
    for path, name, st in walk_files(folders, excluded):
        size = st.st_size
        mtime = st.st_mtime
        try:
            modified = fromtimestamp(mtime)
        except (OverflowError, OSError, ValueError):
            modified = None
        count += 1
        if progress_callback is not None and count % 1000 == 0:
            progress_callback(count)
        yield {
            "path": path,
            "name": name,
            "size": size,
            "modified_date": modified,
            "classification_tags": classify(name, size, mtime, now),
        }
    if progress_callback is not None:
        progress_callback(count)


# ---- Records as the host reads them ----

# Beyond this a time is turned into a date the slow way (localtime may not reach as far as
# datetime, or further).
_FAST_TIMES = 1 << 33


class LocalDays:
    """The local date ("%Y-%m-%d") and whole seconds of a file time, exactly as
    datetime.fromtimestamp(t) gives them (its strftime and int(timestamp())), but from a cache of
    hours whose local date does not change: most files of a tree share a few thousand hours."""

    def __init__(self):
        self._hours = {}

    def _hour(self, hour):
        start = hour * 3600
        first, last = time.localtime(start), time.localtime(start + 3599)
        # The same offset at both ends (no change of clock within the hour) and the same date.
        if first.tm_gmtoff == last.tm_gmtoff and first[:3] == last[:3]:
            day = time.strftime("%Y-%m-%d", first)
        else:
            day = None
        self._hours[hour] = day
        return day

    def of(self, mtime):
        """(date text, whole seconds), or None when the time has no date."""
        if 0 <= mtime < _FAST_TIMES:
            secs = int(mtime)
            # datetime keeps microseconds, rounded half to even; a fraction that rounds up to a
            # whole second moves the time to the next one.
            if round((mtime - secs) * 1e6) >= 1000000:
                secs += 1
            hour = secs // 3600
            day = self._hours.get(hour, False)
            if day is False:
                day = self._hour(hour)
            if day is None:
                day = time.strftime("%Y-%m-%d", time.localtime(secs))
            return day, secs
        import datetime

        try:
            moment = datetime.datetime.fromtimestamp(mtime)
        except (OverflowError, OSError, ValueError):
            return None
        return moment.strftime("%Y-%m-%d"), int(moment.timestamp())


# The labels of a file as JSON, with the record's end, by a small number that holds what they
# depend on: the kind's place in _KINDS, then one bit each for "temporary" by name, "large",
# "old" and "hidden". Filled as met.
_KINDS = (None, "temporary", "log", "installer", "archive", "video", "audio", "image", "document")
_KIND_NUMBERS = {extension: _KINDS.index(tag) for extension, tag in _TAGS_BY_EXTENSION.items()}
_TEMPORARY_BY_NAME, _LARGE, _OLD, _HIDDEN = 16, 32, 64, 128
_record_ends = [None] * 256


def _record_end(number):
    kind = _KINDS[number & 15]
    key = (kind, bool(number & _TEMPORARY_BY_NAME), bool(number & _LARGE), bool(number & _OLD),
           bool(number & _HIDDEN))
    text = _record_ends[number] = (',"classification_tags":['
                                   + ",".join('"%s"' % t for t in _tags_of_key(key)) + "]}")
    return text


def folder_records(prefix, files, days, now):
    """The records of a batch from walk_folders, each as compact JSON, keys in the host's order,
    non-ASCII kept: the text a host writes for the same record. `days` is a LocalDays, `now` the
    scan's start."""
    # The path is the folder's text and the name's: the folder is encoded once for the batch.
    head = '{"path":' + _encode_text(prefix)[:-1]
    kinds = _KIND_NUMBERS
    ends = _record_ends
    encode = _encode_text
    hours = days._hours
    hour_of = days._hour
    slow = days.of
    large = _LARGE_BYTES
    old_before = now - _OLD_SECONDS
    fast_times = _FAST_TIMES
    out = []
    add = out.append
    # Once per file: kept flat, every look-up local.
    for name, st in files:
        size = st.st_size
        mtime = st.st_mtime
        dot = name.rfind(".")
        number = kinds.get(name[dot:].lower(), 0) if dot > 0 else 0
        if name.startswith(("~$", ".")):
            if name[0] == ".":
                number |= _HIDDEN
            elif number != 1:  # an owner file of an open document, not of the temporary kind
                number |= _TEMPORARY_BY_NAME
        if size >= large:
            number |= _LARGE
        if mtime <= old_before:
            number |= _OLD
        end = ends[number] or _record_end(number)
        text = encode(name)
        # The date by the hour, as LocalDays.of gives it; only a fraction within half a
        # microsecond of the next second can round up to it.
        if 0 <= mtime < fast_times:
            secs = int(mtime)
            if mtime - secs > 0.9999994 and round((mtime - secs) * 1e6) >= 1000000:
                secs += 1
            day = hours.get(secs // 3600, False)
            if day is False:
                day = hour_of(secs // 3600)
            if day is None:
                day = time.strftime("%Y-%m-%d", time.localtime(secs))
            add(f'{head}{text[1:]},"name":{text},"size":{size},"modified":"{day}",'
                f'"last_modified":{secs}{end}')
            continue
        when = slow(mtime)
        if when is None:
            add(f'{head}{text[1:]},"name":{text},"size":{size},"modified":"Unknown",'
                f'"last_modified":null{end}')
        else:
            add(f'{head}{text[1:]},"name":{text},"size":{size},"modified":"{when[0]}",'
                f'"last_modified":{when[1]}{end}')
    return out
