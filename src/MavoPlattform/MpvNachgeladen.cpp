// libmpv, opened when the first player is made (see Nachladen.hpp): the functions the player, its window
// and the tests use. A function missing here fails at link time.
#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/stream_cb.h>

#include "MavoPlattform/Nachladen.hpp"

// Each entry gives one libmpv function as four macro arguments: return type, name, parameter list
// in parentheses, and the bare parameter names in parentheses. The outer parentheses keep the
// commas of a list inside one macro argument. The names are repeated because the preprocessor
// cannot extract them from declarations: for `void (*cb)(void*)` the fourth list says just `cb`.
// Both lists must agree in order and number, so `mpv_hook_continue` pairs `(mpv_handle * ctx,
// uint64_t id)` with `(ctx, id)`, and `mpv_create` pairs `(void)` with `()`. Every line but the
// last needs its trailing backslash, and a `//` comment inside would swallow the entries after it.
#define MAVO_MPV(F)                                                                                        \
  F(mpv_handle*, mpv_create, (void), ())                                                                   \
  F(int, mpv_initialize, (mpv_handle * ctx), (ctx))                                                        \
  F(void, mpv_terminate_destroy, (mpv_handle * ctx), (ctx))                                                \
  F(mpv_handle*, mpv_create_client, (mpv_handle * ctx, const char* name), (ctx, name))                     \
  F(void, mpv_destroy, (mpv_handle * ctx), (ctx))                                                          \
  F(int, mpv_request_log_messages, (mpv_handle * ctx, const char* min_level), (ctx, min_level))            \
  F(int, mpv_command_ret, (mpv_handle * ctx, const char** args, mpv_node* result), (ctx, args, result))    \
  F(const char*, mpv_error_string, (int error), (error))                                                   \
  F(void, mpv_free, (void* data), (data))                                                                  \
  F(void, mpv_free_node_contents, (mpv_node * node), (node))                                               \
  F(int, mpv_set_option_string, (mpv_handle * ctx, const char* name, const char* data), (ctx, name, data)) \
  F(int, mpv_command, (mpv_handle * ctx, const char** args), (ctx, args))                                  \
  F(int, mpv_command_node, (mpv_handle * ctx, mpv_node * args, mpv_node * result), (ctx, args, result))    \
  F(int, mpv_command_async, (mpv_handle * ctx, uint64_t reply, const char** args), (ctx, reply, args))     \
  F(int, mpv_command_node_async, (mpv_handle * ctx, uint64_t reply, mpv_node * args), (ctx, reply, args))  \
  F(int, mpv_set_property_async,                                                                           \
    (mpv_handle * ctx, uint64_t reply, const char* name, mpv_format format, void* data),                   \
    (ctx, reply, name, format, data))                                                                      \
  F(int, mpv_get_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),            \
    (ctx, name, format, data))                                                                             \
  F(char*, mpv_get_property_string, (mpv_handle * ctx, const char* name), (ctx, name))                     \
  F(int, mpv_observe_property, (mpv_handle * ctx, uint64_t reply, const char* name, mpv_format format),    \
    (ctx, reply, name, format))                                                                            \
  F(mpv_event*, mpv_wait_event, (mpv_handle * ctx, double timeout), (ctx, timeout))                        \
  F(int, mpv_hook_add, (mpv_handle * ctx, uint64_t reply, const char* name, int priority),                 \
    (ctx, reply, name, priority))                                                                          \
  F(int, mpv_hook_continue, (mpv_handle * ctx, uint64_t id), (ctx, id))                                    \
  F(int, mpv_set_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),            \
    (ctx, name, format, data))                                                                             \
  F(void, mpv_set_wakeup_callback, (mpv_handle * ctx, void (*cb)(void*), void* d), (ctx, cb, d))           \
  F(void, mpv_wakeup, (mpv_handle * ctx), (ctx))                                                           \
  F(int, mpv_stream_cb_add_ro,                                                                             \
    (mpv_handle * ctx, const char* protocol, void* user_data, mpv_stream_cb_open_ro_fn open_fn),           \
    (ctx, protocol, user_data, open_fn))                                                                   \
  F(int, mpv_render_context_create,                                                                        \
    (mpv_render_context * *res, mpv_handle * mpv, mpv_render_param * params), (res, mpv, params))          \
  F(void, mpv_render_context_set_update_callback,                                                          \
    (mpv_render_context * ctx, mpv_render_update_fn callback, void* callback_ctx),                         \
    (ctx, callback, callback_ctx))                                                                         \
  F(uint64_t, mpv_render_context_update, (mpv_render_context * ctx), (ctx))                                \
  F(int, mpv_render_context_render, (mpv_render_context * ctx, mpv_render_param * params), (ctx, params))  \
  F(void, mpv_render_context_free, (mpv_render_context * ctx), (ctx))

// The list is handed over by its bare name: a function-like macro without parentheses after it is
// not expanded, so the receiving macro can apply it to a per-function macro of its own as `F`.
// That keeps the signatures in one place, and a further function needs just another entry above,
// with no change here. The definition of the list has to stand before this line, since macros are
// expanded where they are used. The mpv headers included at the top supply the types the entries
// name, such as `mpv_render_param` and `mpv_stream_cb_open_ro_fn`, so an entry from another header
// needs that include too.
MAVO_NACHLADEN(MAVO_MPV, MAVO_KEINE, MAVO_SONAME_MPV)
