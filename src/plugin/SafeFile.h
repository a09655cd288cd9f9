#pragma once

#include <cstddef>
#include <string>

// Reading a small file from a folder that the user, or anything running as the user, can fill with
// whatever it likes: presets, the editor's settings, a measured head response. A pipe of the right
// name would block an open for good, a link could lead anywhere, and a huge file would take the
// memory, so only a plain file is read, opened without following a link or waiting, and checked on
// the opened descriptor (nothing can be swapped in between a check and the open). No framework and
// no GUI: any layer can use it. It does file I/O, so never on the audio thread.
namespace flyvane::safeFile
{
enum class Problem
{
    none,
    missing,
    link,
    folder,
    notAFile, // a pipe, a socket or a device
    tooLarge,
    unreadable,
};

struct Contents
{
    std::string bytes;
    Problem problem = Problem::none;

    // Why there are no bytes, to follow the file's name in a sentence for the user: "is a link, not
    // a file", "cannot be read: Permission denied". Empty when the file was read.
    std::string reason;

    // A sentence for the user: "“Editor.settings” is a link, not a file."
    std::string sentence(const std::string& name) const;

    explicit operator bool() const
    {
        return problem == Problem::none;
    }
};

// The whole file at the path when it is a plain file of at most maxBytes, or why not. The last part
// of the path is never followed as a link; the folders leading to it are.
Contents read(const std::string& path, std::size_t maxBytes);
} // namespace flyvane::safeFile
