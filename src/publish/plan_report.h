// What an upload will do, told before anything goes: the same lines in pictora-cli publish and in the
// upload dialog.
#pragma once

#include <QStringList>

namespace pictora::publish {

class Publisher;

struct PlanReport {
    // The folder whose files go (when it is not beside the album file), how many files go and how
    // much, how many stay, how many are deleted, how many pictures give away a place or a device and
    // what becomes of them.
    QStringList summary;
    // Each of those pictures: "name (GPS position, serial number)", in album order.
    QStringList pictures;
};

// The report of a prepared publisher, in its options' language.
PlanReport ReportPlan(const Publisher& publisher);

} // namespace pictora::publish
