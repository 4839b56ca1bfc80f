/*
 * Chooses the kind of remote folder from the target's protocol, so callers work through
 * RemoteFolder alone.
 */
#include "publish/remote.h"

#include "publish/curl_session.h"

namespace pictora::publish {

void RemoteFolder::uploadBytes(const QByteArray& bytes, const QString& name) {
    UploadBytesThrough(*this, bytes, name);
}

std::unique_ptr<RemoteFolder> OpenRemote(const Target& target, const Connection& connection) {
    switch (target.protocol) {
    case Protocol::Dav:
    case Protocol::Davs:
        return OpenDav(target, connection);
    case Protocol::S3:
        return OpenStore(target, connection);
    case Protocol::Local:
        return OpenLocalFolder(target);
    // These leave the switch for the return below it, which also takes a protocol value no case
    // names.
    case Protocol::Ftp:
    case Protocol::Ftps:
    case Protocol::Sftp:
        break;
    }
    return OpenFileTransfer(target, connection);
}

} // namespace pictora::publish
