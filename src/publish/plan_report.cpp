/*
 * Turns a publisher's finished plan and privacy notes into translated lines, without changing the
 * publisher. Lines that apply only to some uploads are added on condition, while the sent and
 * unchanged counts appear even at zero. The privacy part comes last, so an album without notes
 * ends the report early.
 */
#include "publish/plan_report.h"

#include "publish/private_album.h"
#include "publish/publish_texts.h"
#include "publish/publisher.h"

#include <QDir>

namespace pictora::publish {

PlanReport ReportPlan(const Publisher& publisher) {
    const PublishOptions& options = publisher.options();
    const int lang = options.lang;
    const UploadPlan& plan = publisher.plan();
    PlanReport r;
    // A folder other than the album file's own is named before anything goes.
    if (publisher.album().folderElsewhere)
        r.summary << Text(Say::FolderToSend, lang) + QDir::toNativeSeparators(publisher.album().folder);
    // The pointer is null for an ordinary album, which then gets neither of these lines.
    if (const PrivateAlbum* secret = publisher.privateAlbum()) {
        r.summary << Text(Say::PrivateAlbumPlan, lang);
        if (secret->keyFileChanged()) r.summary << Text(Say::PrivateKeyRewrapped, lang);
    }
    r.summary << Text(Say::WillSend, lang) + QString::number(plan.send.size()) + QStringLiteral(" (") +
                     Bytes(plan.bytesToSend, lang) + QLatin1Char(')');
    r.summary << Text(Say::SummaryUnchanged, lang) + QString::number(plan.unchanged.size());
    if (options.deleteOld && !plan.remove.isEmpty())
        r.summary << Text(Say::WillDelete, lang) + QString::number(plan.remove.size());
    const auto& privacy = publisher.privacy();
    // Returning here leaves pictures empty and skips both privacy lines.
    if (privacy.empty()) return r;
    r.summary << Text(Say::PrivacyFound, lang) + QString::number(privacy.size());
    r.summary << Text(options.stripLocation ? Say::PrivacyStripped : Say::PrivacyKept, lang);
    // Only the marks found are named, so a picture with just a serial number shows that alone in
    // its brackets.
    for (const Publisher::PrivacyNote& p : privacy) {
        QStringList what;
        if (p.location) what << Text(Say::PrivacyLocation, lang);
        if (p.serial) what << Text(Say::PrivacySerial, lang);
        r.pictures << p.name + QStringLiteral(" (") + what.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return r;
}

} // namespace pictora::publish
