// For the smoke test under Wine: waits up to 30 s for a visible top-level
// window with the caption given, then prints where Windows has it:
//   visible 400x211 at 274,177; outer 408x215 at 270,177; client 400x188 at 274,200
// "outer" is GetWindowRect. Since Windows 10 that includes the sizing borders
// left, right and below, which are not drawn (Qt, like the system, counts a
// window's frame without them); "visible" is the outer rectangle less those
// borders, the window the user sees. Wine reports itself as Windows 10 but
// draws the borders, so there the two differ by them.
// Exits 1 when no such window appears. Not part of the shipped program.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_rect CAPTION\n");
        return 2;
    }
    for (int i = 0; i < 300; ++i) {
        HWND w = FindWindowA(nullptr, argv[1]);
        if (w && IsWindowVisible(w)) {
            RECT outer, client;
            POINT origin{0, 0};
            GetWindowRect(w, &outer);
            GetClientRect(w, &client);
            ClientToScreen(w, &origin);
            const bool sizeable = (GetWindowLongW(w, GWL_STYLE) & WS_THICKFRAME) != 0;
            const long border = sizeable ? GetSystemMetrics(SM_CXSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER) : 0;
            const RECT visible{outer.left + border, outer.top, outer.right - border, outer.bottom - border};
            std::printf("visible %ldx%ld at %ld,%ld; outer %ldx%ld at %ld,%ld; client %ldx%ld at %ld,%ld\n",
                        visible.right - visible.left, visible.bottom - visible.top, visible.left, visible.top,
                        outer.right - outer.left, outer.bottom - outer.top, outer.left, outer.top, client.right,
                        client.bottom, origin.x, origin.y);
            return 0;
        }
        Sleep(100);
    }
    std::fprintf(stderr, "no visible window with the caption %s\n", argv[1]);
    return 1;
}
