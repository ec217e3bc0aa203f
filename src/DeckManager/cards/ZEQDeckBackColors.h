#pragma once

#include "ZEQWordCardFace.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// The word faces' colours of each deck back. A back file is read and decoded once and its colours
// are kept until the file changes (another size or modification time), whether it decoded or not:
// a back that does not decode (damaged, or with more pixels than the decoder accepts) gives the
// grey colours, and reading it again for every card and thumbnail would read the whole file each
// time. A missing back gives the grey colours too; it is read as soon as it exists. Any thread.
class ZEQDeckBackColors {
public:
    static ZEQDeckBackColors& shared();

    // The colours of the back at the path; the grey colours without one.
    ZEQWordCardFace::Colors colorsOfBack(const std::optional<std::string>& back);

    // How many times the file at the path has been read and decoded: once for each version of it
    // that a face needed.
    std::size_t readsOfBack(const std::string& back) const;

private:
    struct Known {
        std::string stamp; // the file's size and modification time when it was read
        ZEQWordCardFace::Colors colors;
        std::size_t reads = 0;
    };

    // Held while a back is read, so that faces drawn at the same time read it only once.
    mutable std::mutex m_mutex;
    std::map<std::string, Known> m_known;
};
