// libsecret, opened on the first use of the keychain (see Nachladen.hpp): with it come GIO and its own
// dependencies, which the first window does not need (GIO's error domains are looked up through it). A
// function missing here fails at link time.
#include <libsecret/secret.h>

#include "MavoPlattform/Nachladen.hpp"

#define MAVO_SECRET(F)                                                                                      \
  F(gboolean, secret_password_storev_binary_sync,                                                           \
    (const SecretSchema* schema, GHashTable* attribute, const gchar* sammlung, const gchar* bezeichnung,    \
     SecretValue* wert, GCancellable* abbruch, GError** fehler),                                           \
    (schema, attribute, sammlung, bezeichnung, wert, abbruch, fehler))                                     \
  F(SecretValue*, secret_password_lookupv_binary_sync,                                                      \
    (const SecretSchema* schema, GHashTable* attribute, GCancellable* abbruch, GError** fehler),            \
    (schema, attribute, abbruch, fehler))                                                                  \
  F(gboolean, secret_password_clearv_sync,                                                                  \
    (const SecretSchema* schema, GHashTable* attribute, GCancellable* abbruch, GError** fehler),            \
    (schema, attribute, abbruch, fehler))                                                                  \
  F(SecretValue*, secret_value_new, (const gchar* geheimnis, gssize laenge, const gchar* art),             \
    (geheimnis, laenge, art))                                                                               \
  F(const gchar*, secret_value_get, (SecretValue* wert, gsize* laenge), (wert, laenge))                     \
  F(void, secret_value_unref, (gpointer wert), (wert))                                                     \
  F(GQuark, g_io_error_quark, (void), ())                                                                   \
  F(GQuark, g_dbus_error_quark, (void), ())

MAVO_NACHLADEN(MAVO_SECRET, MAVO_KEINE, MAVO_SONAME_SECRET_1)
