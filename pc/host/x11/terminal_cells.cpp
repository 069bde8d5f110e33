// SPDX-License-Identifier: MIT
#include "terminal_cells.h"

#include "text/numbers.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace host::x11 {

// Measures text cells by comparing two grabs of the terminal's window, taken after its whole grid
// was painted in two nearly equal colours. cells_in_window drives the work: it loads Xlib, opens
// the display, hands it to a Session, and has the Session look for a window owned by this process
// or an ancestor. After each painting, settled grabs that window until its pixels stop moving, and
// changed_rect then reduces the two grabs to one rectangle, which is divided by the columns and
// rows. A step that fails ends the measurement with no result. The Session calls through the
// loaded library's pointers, so it must be destroyed before the library is unloaded.
std::optional<Rect> changed_rect(std::span<const uint32_t> before, std::span<const uint32_t> after, int w, int h)
{
    if (w <= 0 || h <= 0 || before.size() != size_t(w) * size_t(h) || after.size() != before.size())
        return std::nullopt;
    // The bounds start inside out, so the first differing pixel sets all four; right still at -1
    // after the scan means that nothing differed.
    int left = w, right = -1, top = h, bottom = -1;
    long changed = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (size_t i = size_t(y) * size_t(w) + size_t(x); before[i] != after[i]) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                changed++;
            }
    if (right < 0)
        return std::nullopt;
    Rect r{left, top, right - left + 1, bottom - top + 1};
    // At least 98% of the rectangle must have changed: one of 800 x 480 holds 384,000 pixels and
    // needs 376,320. Two separate changes far apart span a large, mostly unchanged rectangle and
    // are refused here.
    if (changed < long(r.w) * r.h * 98 / 100)
        return std::nullopt;
    return r;
}

namespace {

using namespace std::chrono_literals;

// The few Xlib calls needed, from the library loaded at run time.
struct Xlib {
    // All or nothing: one missing symbol unloads the library and clears the handle. Pointers
    // loaded before the missing one keep their old values, so the handle alone tells whether the
    // calls may be used.
    Xlib()
    {
        handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (handle && !(load(open, "XOpenDisplay") && load(close, "XCloseDisplay") && load(atom, "XInternAtom") &&
                        load(property, "XGetWindowProperty") && load(tree, "XQueryTree") && load(free, "XFree") &&
                        load(attributes, "XGetWindowAttributes") && load(image, "XGetImage") &&
                        load(on_error, "XSetErrorHandler"))) {
            dlclose(handle);
            handle = nullptr;
        }
    }
    ~Xlib()
    {
        if (handle)
            dlclose(handle);
    }
    // A copy would close the same library handle a second time.
    Xlib(const Xlib&) = delete;
    Xlib& operator=(const Xlib&) = delete;

    // The cast is unchecked: each pointer's declared type below must match the Xlib function named
    // in the constructor.
    template <class F>
    bool load(F& f, const char* name)
    {
        f = reinterpret_cast<F>(dlsym(handle, name));
        return f != nullptr;
    }

    void* handle = nullptr;
    Display* (*open)(const char*) = nullptr;
    int (*close)(Display*) = nullptr;
    Atom (*atom)(Display*, const char*, Bool) = nullptr;
    int (*property)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                    unsigned char**) = nullptr;
    Status (*tree)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
    int (*free)(void*) = nullptr;
    Status (*attributes)(Display*, Window, XWindowAttributes*) = nullptr;
    XImage* (*image)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    XErrorHandler (*on_error)(XErrorHandler) = nullptr;
};

// This process and its ancestors, nearest first, from /proc.
std::vector<long> lineage()
{
    // The walk ends at pid 1, at a stat file that gives no positive parent, or after 64 steps. The
    // order matters: Session::find takes a lower index as a nearer relative.
    std::vector<long> pids{long(getpid())};
    for (int i = 0; i < 64 && pids.back() > 1; i++) {
        std::ifstream stat("/proc/" + std::to_string(pids.back()) + "/stat");
        std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t name_end = s.rfind(')');  // the name may hold spaces and parentheses
        // After the name: a space, the state, then the parent's pid.
        std::vector<std::string_view> after =
            fields(name_end == std::string::npos ? std::string_view{} : std::string_view(s).substr(name_end + 1), ' ');
        std::optional<int> parent = after.size() > 2 ? whole_number(after[2]) : std::nullopt;
        if (!parent || *parent <= 0)
            break;
        pids.push_back(*parent);
    }
    return pids;
}

// Owns the display connection and borrows the loaded library, which must outlive it. Xlib's error
// handler is process-wide, so the one in place before is kept and put back at the end.
class Session {
public:
    // Xlib's default handler ends the program on a protocol error, and another program's window
    // may vanish between being listed and being asked about. With this handler such a call merely
    // fails, and its caller sees that in the result.
    Session(const Xlib& x, Display* d) : x_(x), d_(d), old_(x.on_error([](Display*, XErrorEvent*) { return 0; })) {}
    ~Session()
    {
        // Closing comes first because it can still deliver errors from earlier requests, which the
        // quiet handler must receive.
        x_.close(d_);
        x_.on_error(old_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The terminal's window: WINDOWID where it is set, else the window on this machine whose
    // process is the nearest of `pids`.
    std::optional<Window> find(const std::vector<long>& pids)
    {
        if (const char* id = std::getenv("WINDOWID")) {
            char* end = nullptr;
            unsigned long w = std::strtoul(id, &end, 10);
            // The whole value must be a nonzero decimal number: "12ab" or "0" falls through to the
            // search by process.
            if (w != 0 && end && !*end)
                return Window(w);
        }
        char host[256] = "";
        gethostname(host, sizeof host - 1);
        Atom pid_atom = x_.atom(d_, "_NET_WM_PID", False), machine_atom = x_.atom(d_, "WM_CLIENT_MACHINE", False);
        std::optional<Window> best;
        // One past the last index stands for no match yet. Only a smaller index replaces the best:
        // with pids 900, 850, 1, a window of 1 (index 2) gives way to one of 850 (index 1), and a
        // second window of 850 changes nothing.
        size_t best_at = pids.size();
        auto consider = [&](Window w) {
            // A pid means something only on its own machine, so a remote client with an equal
            // number is ruled out by its host name.
            std::optional<long> pid = cardinal(w, pid_atom);
            if (!pid || text(w, machine_atom) != host)
                return;
            for (size_t i = 0; i < best_at; i++)
                if (pids[i] == *pid)
                    best = w, best_at = i;
        };
        // Top-level windows and, under a window manager, the clients inside its frames.
        for (Window top : children(DefaultRootWindow(d_))) {
            consider(top);
            for (Window inner : children(top))
                consider(inner);
        }
        return best;
    }

    struct Image {
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        bool operator==(const Image&) const = default;
    };

    std::optional<Image> grab(Window w)
    {
        XWindowAttributes a{};
        // XGetImage fails with a protocol error on a window that is not viewable, so that is ruled
        // out first.
        if (!x_.attributes(d_, w, &a) || a.map_state != IsViewable || a.width <= 0 || a.height <= 0)
            return std::nullopt;
        XImage* img = x_.image(d_, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!img)
            return std::nullopt;
        Image out{a.width, a.height, {}};
        out.px.reserve(size_t(a.width) * size_t(a.height));
        for (int y = 0; y < a.height; y++)
            for (int x = 0; x < a.width; x++)
                out.px.push_back(uint32_t(XGetPixel(img, x, y)));
        // This and XGetPixel are macros that call through pointers held in the image itself, so
        // neither needs a symbol loaded above.
        XDestroyImage(img);
        return out;
    }

private:
    std::vector<Window> children(Window w)
    {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        std::vector<Window> out;
        // The list is Xlib's to allocate and ours to free; it is null for a window with no
        // children.
        if (x_.tree(d_, w, &root, &parent, &kids, &n) && kids) {
            out.assign(kids, kids + n);
            x_.free(kids);
        }
        return out;
    }

    std::optional<long> cardinal(Window w, Atom a)
    {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<long> v;
        // The length is counted in 32-bit units, so this reads a single value; a property of
        // another type yields no items and is refused by the count.
        if (x_.property(d_, w, a, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success && data &&
            format == 32 && n == 1)
            v = *reinterpret_cast<long*>(data);  // Xlib hands 32-bit items as longs
        if (data)
            x_.free(data);
        return v;
    }

    std::string text(Window w, Atom a)
    {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::string s;
        // 64 units of four bytes allow 256 characters, enough for the longest name the host buffer
        // in find can hold.
        if (x_.property(d_, w, a, 0, 64, False, XA_STRING, &type, &format, &n, &after, &data) == Success && data &&
            format == 8)
            s.assign(reinterpret_cast<char*>(data), n);
        if (data)
            x_.free(data);
        return s;
    }

    const Xlib& x_;
    Display* d_;
    XErrorHandler old_;
};

// Every cell in one background colour of the 256 (the cursor is hidden while the picture shows).
std::string all_cells(int cols, int rows, int colour)
{
    // Colour 16 gives "48;5;16", the background from the 256-colour palette. Each row is then
    // reached by its own cursor position, with no newline.
    std::string s = "\x1b[0;48;5;" + std::to_string(colour) + "m";
    for (int r = 1; r <= rows; r++)
        s += "\x1b[" + std::to_string(r) + ";1H" + std::string(size_t(cols), ' ');
    return s + "\x1b[0m";
}

// The window's pixels once two grabs a moment apart are alike and, if `unlike` is given, unlike it.
std::optional<Session::Image> settled(Session& x, Window w, const Session::Image* unlike)
{
    std::optional<Session::Image> last;
    for (auto end = std::chrono::steady_clock::now() + 500ms; std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(15ms);
        std::optional<Session::Image> now = x.grab(w);
        if (!now)
            return std::nullopt;
        if (last && *now == *last && (!unlike || *now != *unlike))
            return now;
        last = std::move(now);
    }
    return std::nullopt;
}

}

// Needs the whole grid free to paint over: what the cells showed is not put back, and they are
// left in the last colour written.
std::optional<CellPixels> cells_in_window(int cols, int rows, const std::function<void(std::string_view)>& write)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name || cols <= 0 || rows <= 0)
        return std::nullopt;
    Xlib x;
    if (!x.handle)
        return std::nullopt;
    Display* d = x.open(name);
    if (!d)
        return std::nullopt;
    // Declared after the library, so destroyed before it: the display is closed while its code is
    // still loaded, on every return from here on.
    Session s(x, d);
    std::optional<Window> w = s.find(lineage());
    if (!w)
        return std::nullopt;
    // Black, then the darkest grey: all but unseen, yet every cell's pixels change.
    write(all_cells(cols, rows, 16));
    std::optional<Session::Image> before = settled(s, *w, nullptr);
    if (!before)
        return std::nullopt;
    write(all_cells(cols, rows, 232));
    std::optional<Session::Image> after = settled(s, *w, &*before);
    // A window resized between the two grabs has no pixels to match one to one.
    if (!after || after->w != before->w || after->h != before->h)
        return std::nullopt;
    std::optional<Rect> grid = changed_rect(before->px, after->px, before->w, before->h);
    if (!grid)
        return std::nullopt;
    // A changed area of 800 x 480 pixels under 80 x 24 cells gives 10 x 20. The division is not
    // rounded, so a cell may have a fractional size.
    CellPixels c{double(grid->w) / cols, double(grid->h) / rows};
    // A changed region that is no grid of text cells (another window's) tells nothing.
    if (c.width < 2 || c.height < 2 || c.width > 200 || c.height > 400 || c.height < 0.8 * c.width ||
        c.height > 4 * c.width)
        return std::nullopt;
    return c;
}

}
