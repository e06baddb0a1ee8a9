/* The UI engine as a host program sees it: a plain C interface, so that a host
 * written against the system's own API (the Win32 host) needs nothing of Qt.
 * Strings are UTF-8. Window handles and message parameters are the platform's,
 * passed as pointer-sized integers. */
#ifndef QUEL_ENGINE_C_H
#define QUEL_ENGINE_C_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(QUEL_ENGINE_BUILDING)
#    define QUEL_ENGINE_API __declspec(dllexport)
#  else
#    define QUEL_ENGINE_API __declspec(dllimport)
#  endif
#else
#  define QUEL_ENGINE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Where the app lies. The paths are relative to the program's folder. */
typedef struct QuelEngineProject {
    size_t struct_size;               /* sizeof(QuelEngineProject) */
    const char *assets_folder;
    const char *icu_data_file;
    const char *app_code_file;
    const char *entry_point;          /* null or empty: the app's default entry point */
    int argument_count;
    const char *const *arguments;     /* for the entry point, after the program name */
} QuelEngineProject;

typedef struct QuelViewController QuelViewController; /* owns the engine, which owns the view */
typedef struct QuelEngine QuelEngine;
typedef struct QuelView QuelView;
typedef struct QuelRegistrar QuelRegistrar;

typedef void (*QuelFrameCallback)(void *user_data);

/* Dots per inch of a monitor (an HMONITOR on Windows). */
QUEL_ENGINE_API unsigned quel_monitor_dpi(void *monitor);

/* Makes the engine and its view for a client area of width x height pixels and
 * starts the app. Null when nothing could be made; the engine or the view of the
 * result may still be missing, which the host treats as a failure too. */
QUEL_ENGINE_API QuelViewController *quel_view_controller_create(int width, int height,
                                                                const QuelEngineProject *project);
/* Stops the app and releases the engine and the view. */
QUEL_ENGINE_API void quel_view_controller_release(QuelViewController *controller);
QUEL_ENGINE_API QuelEngine *quel_view_controller_engine(QuelViewController *controller);
QUEL_ENGINE_API QuelView *quel_view_controller_view(QuelViewController *controller);
/* Draws a frame soon, even when nothing changed. */
QUEL_ENGINE_API void quel_view_controller_force_redraw(QuelViewController *controller);
/* Offers a message of the top-level window to the engine first. Non-zero when the
 * engine handled it; *result is then the message's result. */
QUEL_ENGINE_API int quel_view_controller_offer_message(QuelViewController *controller, void *window,
                                                       unsigned message, uintptr_t wparam, intptr_t lparam,
                                                       intptr_t *result);

/* The view's native window (an HWND on Windows). */
QUEL_ENGINE_API void *quel_view_native_window(QuelView *view);

/* The installed fonts changed. */
QUEL_ENGINE_API void quel_engine_reload_system_fonts(QuelEngine *engine);
/* The registrar through which the facility named `name` offers itself to the app. */
QUEL_ENGINE_API QuelRegistrar *quel_engine_registrar(QuelEngine *engine, const char *name);
/* Runs `callback` once, after the next frame has been drawn. */
QUEL_ENGINE_API void quel_engine_on_next_frame(QuelEngine *engine, QuelFrameCallback callback, void *user_data);

/* The standard streams were reopened (a console was attached): the engine writes
 * its output there from now on. */
QUEL_ENGINE_API void quel_engine_resync_output_streams(void);

#ifdef __cplusplus
}
#endif

#endif
