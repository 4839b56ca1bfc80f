// The keys of an S3-compatible store, from where the AWS tools keep them.
#pragma once

#include <QString>

#include <optional>

namespace pictora::publish {

struct StoreKeys {
    QString keyId;
    QString secret;
    QString sessionToken; // temporary credentials only
};

// AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and AWS_SESSION_TOKEN; nullopt without the first two.
std::optional<StoreKeys> StoreKeysFromEnvironment();

// A section of an AWS shared-credentials file (INI: [profile], aws_access_key_id = ...,
// aws_secret_access_key = ..., aws_session_token = ...); nullopt when the file cannot be read or the
// section lacks either key.
std::optional<StoreKeys> ReadStoreKeys(const QString& path, const QString& profile);

// The profile the AWS tools would use: AWS_PROFILE, else "default".
QString StoreProfile();

// The shared-credentials file the AWS tools would read: AWS_SHARED_CREDENTIALS_FILE, else
// ~/.aws/credentials.
QString DefaultStoreKeysFile();

} // namespace pictora::publish
