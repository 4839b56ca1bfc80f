// The facts of the album's video clips, kept from one run to the next in the thumbnails folder: a
// later run takes a clip's facts from it while the clip file has the recorded size and time, so a run
// whose clips did not change opens none of them.
#pragma once

#include "model/clipfacts.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace pictora {

// The record's file name in the thumbnails folder (no picture pattern matches it).
inline constexpr char ClipRecordName[] = ".pictora-clips";

class ClipRecord {
public:
    // The record of thumbDir; empty when missing, damaged or written by another version.
    static ClipRecord Load(const QString& thumbDir);
    // Writes it safely; false when it could not be written (the clips are then read again next time).
    bool save(const QString& thumbDir) const;

    // The clip's facts while its file is as recorded.
    std::optional<ClipFacts> find(const QString& name, std::int64_t size, std::int64_t modified) const;
    void put(const QString& name, std::int64_t size, std::int64_t modified, const ClipFacts& facts);

    bool operator==(const ClipRecord&) const = default;

private:
    struct Entry {
        std::int64_t size = 0;
        std::int64_t modified = 0;
        ClipFacts facts;
        bool operator==(const Entry&) const = default;
    };
    std::map<QString, Entry> entries_;
};

} // namespace pictora
