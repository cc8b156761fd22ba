// The Secret Service through libsecret's synchronous calls; items carry the attributes "service" and
// "account".
#include "MavoPlattform/Geheimnisdienst.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <memory>
#include <string>

namespace mavo::plattform {

namespace {

// Items of other programs with the same two attributes count as well (secret-tool stores without schema).
const SecretSchema* schema() {
  // The name goes into stored items, but the flag keeps it out of the search, so that only the two
  // attributes decide a match. The entry with the null name ends the attribute list.
  static const SecretSchema s = {"de.tarnbek.mavo.Geheimnis",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// These deleters tie the C handles to unique_ptr, which calls them only for a non-null pointer; an
// error that was not set or a value that was not found needs no check of its own.
struct Tabellenloescher {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct Fehlerloescher {
  void operator()(GError* f) const { g_error_free(f); }
};
struct Wertloescher {
  void operator()(SecretValue* w) const { secret_value_unref(w); }
};

// The attribute table refers to the two texts; they must outlive it.
std::unique_ptr<GHashTable, Tabellenloescher> attribute(const std::string& dienst, const std::string& konto) {
  // Made without free functions, the table neither copies nor releases keys and values. The
  // const_casts below only satisfy the C signature.
  std::unique_ptr<GHashTable, Tabellenloescher> t(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(t.get(), const_cast<char*>("service"), const_cast<char*>(dienst.c_str()));
  g_hash_table_insert(t.get(), const_cast<char*>("account"), const_cast<char*>(konto.c_str()));
  return t;
}

std::string meldung(std::int32_t status) {
  if (status == GeheimnisFehler::nichtVerfuegbar)
    return "Kein Schlüsselbund verfügbar: Es läuft kein Secret Service.";
  return "Der Schlüsselbund hat das Geheimnis nicht gespeichert (Status " + std::to_string(status) + ").";
}

// No bus to ask, or nobody on it who provides (or could be started to provide) the Secret Service.
bool keinDienst(const GError& f) {
  // The domain is compared first because a GError code has a meaning only within its domain. An
  // I/O error counts whatever its code is; of the D-Bus errors only those listed below do, and
  // others, such as a denied access, reach the caller with their own code.
  if (f.domain == G_IO_ERROR) return true;
  if (f.domain != G_DBUS_ERROR) return false;
  switch (f.code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The message is built from the parameter, since the base class is initialised before status_.
GeheimnisFehler::GeheimnisFehler(std::int32_t status)
    : std::runtime_error(meldung(status)), status_(status) {}

std::optional<std::string> liesGeheimnis(std::string_view dienst_, std::string_view konto_) {
  // A string_view need not end in a NUL, which the C calls rely on, hence the copies. They are
  // declared before the table and so are destroyed after it.
  const std::string dienst(dienst_), konto(konto_);
  auto t = attribute(dienst, konto);
  GError* roh = nullptr;
  std::unique_ptr<SecretValue, Wertloescher> wert(
      secret_password_lookupv_binary_sync(schema(), t.get(), nullptr, &roh));
  // Taken over only now, because the call above writes its error through the plain pointer.
  std::unique_ptr<GError, Fehlerloescher> fehler(roh);
  // A null value without an error means that no item matched; the caller cannot tell this from a
  // failure.
  if (fehler || !wert) return std::nullopt;
  gsize laenge = 0;
  // The bytes belong to `wert`, so they are copied out before it is released. The length comes
  // along because a secret may contain NUL bytes.
  const gchar* daten = secret_value_get(wert.get(), &laenge);
  if (!daten) return std::nullopt;
  return std::string(daten, laenge);
}

void speichereGeheimnis(std::string_view dienst_, std::string_view konto_, std::string_view wert_,
                        std::string_view bezeichnung_) {
  const std::string dienst(dienst_), konto(konto_), bezeichnung(bezeichnung_);
  auto t = attribute(dienst, konto);
  // The size is given explicitly, so a NUL inside the secret does not cut it short.
  std::unique_ptr<SecretValue, Wertloescher> wert(
      secret_value_new(wert_.data(), static_cast<gssize>(wert_.size()), "text/plain"));
  GError* roh = nullptr;
  const gboolean ok = secret_password_storev_binary_sync(schema(), t.get(), SECRET_COLLECTION_DEFAULT,
                                                         bezeichnung.c_str(), wert.get(), nullptr, &roh);
  std::unique_ptr<GError, Fehlerloescher> fehler(roh);
  if (ok && !fehler) return;
  if (fehler && keinDienst(*fehler)) throw GeheimnisFehler(GeheimnisFehler::nichtVerfuegbar);
  // A refusal without an error object has no code to pass on and is reported as -1.
  throw GeheimnisFehler(fehler ? static_cast<std::int32_t>(fehler->code) : -1);
}

void loescheGeheimnis(std::string_view dienst_, std::string_view konto_) noexcept {
  const std::string dienst(dienst_), konto(konto_);
  auto t = attribute(dienst, konto);
  GError* roh = nullptr;
  secret_password_clearv_sync(schema(), t.get(), nullptr, &roh);
  // The error is dropped but still has to be released; it is null after a successful call.
  if (roh) g_error_free(roh);
}

}  // namespace mavo::plattform
