/*
 * Seals short secrets with AES-GCM under a key kept in the user's configuration folder, and opens
 * them again. Both directions fetch the key through one function, which reads the key file or
 * makes it on first use, and then run the same cipher routine. A sealed value is laid out as
 * version byte, nonce, ciphertext and tag, and the two string functions must agree on that order.
 * Failures come back as an empty string; only sealing also reports a reason.
 */
#include "ui/base/protect.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <tomcrypt.h>

#include <cerrno>
#include <memory>

#include "ui/base/theme.h"

namespace mtr::ui::common {

namespace {

constexpr int kKeyBytes = 32;  // AES-256
// The nonce and tag sizes are part of the stored layout: with either changed, values sealed
// earlier no longer open.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// Leads every sealed value, so that a later format can tell this one apart.
constexpr char kFormatVersion = 1;
// Bound into the tag: a value sealed for another purpose does not open here.
constexpr char kPurpose[] = "Password";

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes on
// from `done` until the buffer is full. After false the buffer may be partly filled and must not
// be used.
bool randomBytes(unsigned char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = getrandom(out + done, count - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += std::size_t(got);
  }
  return true;
}

bool readKey(const QString& path, QByteArray& key) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // Asking for one byte too many exposes a file that is too long: it yields 33 bytes, not 32, and
  // is refused just like a short one.
  key = file.read(kKeyBytes + 1);
  return key.size() == kKeyBytes;
}

// The user's key, made on first use. Settings are read from worker threads
// too, so making it is serialised here and the file is created exclusively:
// two processes starting at once agree on one key.
ProtectFailure userKey(QByteArray& key) {
  static QMutex mutex;
  QMutexLocker lock(&mutex);
  const QString path = protectKeyFilePath();
  if (path.isEmpty()) return ProtectFailure::NoKeyFolder;
  if (readKey(path, key)) return ProtectFailure::None;
  // Damaged or unreadable: never replace a key in use, or every value it
  // sealed is lost for good.
  if (QFileInfo::exists(path)) return ProtectFailure::KeyUnreadable;
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // EEXIST means another process made the file after the check above, so its key is read.
    if (errno == EEXIST && readKey(path, key)) return ProtectFailure::None;
    return ProtectFailure::KeyNotMade;
  }
  unsigned char bytes[kKeyBytes];
  const bool random = randomBytes(bytes, sizeof bytes);
  // A short write counts as failure, and the key is handed out only after fsync succeeds: a value
  // sealed with a key that never reached the disk could not be opened later.
  const bool written =
      random && ::write(fd, bytes, sizeof bytes) == ssize_t(sizeof bytes) && ::fsync(fd) == 0;
  ::close(fd);
  // A partial file left behind would make later calls answer KeyUnreadable, so it is removed.
  if (!written) {
    ::unlink(native.constData());
    return random ? ProtectFailure::KeyNotMade : ProtectFailure::NoRandomBytes;
  }
  key = QByteArray(reinterpret_cast<const char*>(bytes), kKeyBytes);
  return ProtectFailure::None;
}

int aesIndex() {
  static const int index = [] {
    register_cipher(&aes_desc);
    return find_cipher("aes");
  }();
  return index;
}

const unsigned char* bytesOf(const QByteArray& a) { return reinterpret_cast<const unsigned char*>(a.constData()); }
const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Runs GCM over `in` into `out` and leaves the tag in `tag`.
bool runGcm(const QByteArray& key, const unsigned char* nonce, const unsigned char* in, unsigned char* out,
            std::size_t length, int direction, unsigned char* tag) {
  // On decryption this only computes the tag; the caller has to compare it before using `out`.
  const int cipher = aesIndex();
  if (cipher < 0) return false;
  auto state = std::make_unique<gcm_state>();
  unsigned long tagLength = kTagBytes;
  // GCM needs this order: nonce, bound purpose, data, tag. gcm_process takes plaintext first in
  // both directions, hence the swap of `in` and `out`. The purpose is bound without its NUL, 8
  // bytes of 9.
  return gcm_init(state.get(), cipher, bytesOf(key), kKeyBytes) == CRYPT_OK &&
         gcm_add_iv(state.get(), nonce, kNonceBytes) == CRYPT_OK &&
         gcm_add_aad(state.get(), reinterpret_cast<const unsigned char*>(kPurpose), sizeof kPurpose - 1) ==
             CRYPT_OK &&
         gcm_process(state.get(), const_cast<unsigned char*>(direction == GCM_ENCRYPT ? in : out),
                     (unsigned long)length, const_cast<unsigned char*>(direction == GCM_ENCRYPT ? out : in),
                     direction) == CRYPT_OK &&
         gcm_done(state.get(), tag, &tagLength) == CRYPT_OK && tagLength == kTagBytes;
}

}  // namespace

QString protectKeyFilePath() {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (config.isEmpty()) return {};
  return config + QLatin1Char('/') + organizationName() + QLatin1Char('/') + settingsApplicationName() +
         QStringLiteral(".key");
}

std::string protectString(const std::string& plain, ProtectFailure* failure) {
  ProtectFailure ignored = ProtectFailure::None;
  ProtectFailure& why = failure ? *failure : ignored;
  why = ProtectFailure::None;
  if (plain.empty()) return {};
  QByteArray key;
  why = userKey(key);
  if (why != ProtectFailure::None) return {};
  // Sealing adds 29 bytes: "abc" gives 32, with the version at 0, the nonce at 1 to 12, the
  // ciphertext at 13 to 15 and the tag at 16 to 31.
  std::string sealed(1 + kNonceBytes + plain.size() + kTagBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(&sealed[0]);
  out[0] = kFormatVersion;
  unsigned char* nonce = out + 1;
  // Each sealing draws a fresh nonce, as GCM must not repeat one under the same key; sealing the
  // same text twice therefore gives different bytes.
  if (!randomBytes(nonce, kNonceBytes)) {
    why = ProtectFailure::NoRandomBytes;
    return {};
  }
  unsigned char* body = nonce + kNonceBytes;
  if (!runGcm(key, nonce, bytesOf(plain), body, plain.size(), GCM_ENCRYPT, body + plain.size())) {
    why = ProtectFailure::CipherFailed;
    return {};
  }
  return sealed;
}

std::string unprotectString(const std::string& protectedBytes) {
  if (protectedBytes.empty()) return {};
  if (protectedBytes.size() < std::size_t(1 + kNonceBytes + kTagBytes) || protectedBytes[0] != kFormatVersion) {
    return {};
  }
  QByteArray key;
  if (userKey(key) != ProtectFailure::None) return {};
  const unsigned char* in = bytesOf(protectedBytes);
  const unsigned char* nonce = in + 1;
  const unsigned char* body = nonce + kNonceBytes;
  const std::size_t length = protectedBytes.size() - 1 - kNonceBytes - kTagBytes;
  std::string plain(length, '\0');
  unsigned char tag[kTagBytes];
  if (!runGcm(key, nonce, body, reinterpret_cast<unsigned char*>(&plain[0]), length, GCM_DECRYPT, tag)) return {};
  // Constant-time comparison: the tag is what proves the key was ours.
  unsigned char difference = 0;
  // Differences pile up by OR, so one unequal byte anywhere leaves the result nonzero without
  // ending the loop early.
  for (int i = 0; i < kTagBytes; ++i) difference |= tag[i] ^ body[length + i];
  if (difference != 0) return {};
  return plain;
}

}  // namespace mtr::ui::common
