"""Whole-file writes of the Python content tools, as the C++ tools make them
(ToolMain.h): the bytes go to a temporary file beside the output, named
"<prefix><pid>-<unique>" and locked while it lives, are synced, renamed over
the output, and the folder is synced; several outputs are all written before
the first is renamed. A failed write leaves the previous
output and no temporary file; temporaries of a killed run (process gone,
lock free) are removed by the next write into that folder.

Standard library only; Linux (fcntl)."""
import errno
import fcntl
import os
import tempfile


class WriteError(Exception):
    """A write that failed; the message names the file or folder and the reason."""


def remove_stale_temporaries(folder, prefix):
    try:
        names = os.listdir(folder or ".")
    except OSError:
        return
    for name in names:
        if not name.startswith(prefix):
            continue
        pid_text, dash, _ = name[len(prefix):].partition("-")
        if not dash or not pid_text.isdigit() or int(pid_text) in (0, os.getpid()):
            continue
        try:
            os.kill(int(pid_text), 0)
            continue  # the writer lives
        except ProcessLookupError:
            pass
        except OSError:
            continue
        path = os.path.join(folder, name)
        try:
            handle = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
        except OSError:
            continue
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
            os.unlink(path)
        except OSError:
            pass
        finally:
            os.close(handle)


def sync_folder(folder):
    handle = os.open(folder or ".", os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(handle)
    except OSError as error:
        if error.errno != errno.EINVAL:  # file systems that cannot sync a folder
            raise
    finally:
        os.close(handle)


def write_atomically(path, data, prefix):
    """Replaces the file at `path` by `data` (bytes); WriteError on failure."""
    write_all_atomically([(path, data)], prefix)


def write_all_atomically(outputs, prefix):
    """Replaces each file of `outputs` ((path, bytes) pairs): every temporary
    file is written and synced before the first rename, so a failed write
    (a full disk) replaces none of them. WriteError on failure."""
    written = []
    try:
        for path, data in outputs:
            written.append((write_temporary(path, data, prefix), path))
        for temporary, path in written:
            try:
                os.replace(temporary, path)
            except OSError as error:
                raise WriteError("%s: cannot write the file (%s)" % (path, error.strerror))
    finally:
        for temporary, _ in written:
            try:
                os.unlink(temporary)
            except OSError:
                pass
    for folder in sorted({os.path.dirname(path) for path, _ in outputs}):
        try:
            sync_folder(folder)
        except OSError as error:
            raise WriteError("%s: cannot sync the folder (%s)" % (folder or ".", error.strerror))


def write_temporary(path, data, prefix):
    """Writes `data` into a synced temporary file beside `path`; its name."""
    folder = os.path.dirname(path)
    remove_stale_temporaries(folder, prefix)
    try:
        handle, temporary = tempfile.mkstemp(prefix="%s%d-" % (prefix, os.getpid()), dir=folder or ".")
    except OSError as error:
        raise WriteError("%s: cannot write in this folder (%s)" % (folder or ".", error.strerror))
    try:
        try:
            fcntl.flock(handle, fcntl.LOCK_EX)
        except OSError:
            pass  # where locks are unsupported the pid in the name still guards it
        view = memoryview(data)
        while view:
            view = view[os.write(handle, view):]
        os.fchmod(handle, 0o666 & ~current_umask())
        os.fsync(handle)
    except OSError as error:
        os.close(handle)
        os.unlink(temporary)
        raise WriteError("%s: cannot write the file (%s)" % (path, error.strerror))
    os.close(handle)
    return temporary


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask
