// The planner program: a GLUT window whose mouse callback feeds the click
// state machine and whose display callback draws the global state; with
// --scene, a planned scene that the mouse can rearrange; with --batch, no
// window at all.
#include <GL/freeglut.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "clickplan/clicked_scene.h"
#include "clickplan/placement.h"
#include "clickplan/workspace.h"
#include "planner/planner_drawing.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "sceneplan/batch_mode.h"
#include "sceneplan/exact_route.h"
#include "sceneplan/scene_editing.h"
#include "sceneplan/scene_file.h"
#include "sceneplan/scene_plan.h"

namespace {

StdoutConsole console;

const ProgramAbout kAbout{"pathplanner",
                          "Usage: pathplanner [OPTION]\n"
                          "       pathplanner --scene FILE [OPTION]\n"
                          "       pathplanner --batch FILE...\n"
                          "Place three square obstacles, a start and a goal with the left mouse button;\n"
                          "the shortest route over the visibility graph of a vertical-cell roadmap is\n"
                          "drawn in red. A right click clears everything.\n"
                          "Once a route is drawn, drag an obstacle, the start or the goal to move it and\n"
                          "plan again; 'e' draws the exact shortest route in green and prints both\n"
                          "lengths, 's' saves the scene to pathplanner-YYYYMMDD-HHMMSS.scene.\n"
                          "\n"
                          "  -h, --help           show this help and exit\n"
                          "      --version        show the version and exit\n"
                          "      --scene FILE     open the scene in FILE, planned\n"
                          "      --batch FILE...  plan each scene file without a window and print both\n"
                          "                       routes; exit status 0 when each has a route, 1 when\n"
                          "                       one has none, 2 for a bad file\n"
                          "  -display DISPLAY     the X display to open\n"
                          "  -geometry WxH+X+Y    the window's size and place\n"
                          "  -iconic, -direct, -indirect, -gldebug, -sync\n"
                          "                       passed on to GLUT as they are\n"
                          "\n"
                          "A scene file has one record a line, integers in workspace units (x right,\n"
                          "y down), '#' starting a comment:\n"
                          "  workspace W H                   once, first; 1 <= W, H <= 100000\n"
                          "  obstacle LEFT TOP RIGHT BOTTOM  any number; LEFT < RIGHT, TOP < BOTTOM\n"
                          "  start X Y\n"
                          "  goal X Y\n"};

// The X options GLUT reads itself; they reach glutInit untouched.
const std::vector<OptionSpec> kGlutOptions{{"-display", true},
                                           {"-geometry", true},
                                           {"-iconic", false},
                                           {"-direct", false},
                                           {"-indirect", false},
                                           {"-gldebug", false},
                                           {"-sync", false}};

// How near the pointer must come to the start or the goal to pick it up, in pixels.
constexpr int kReachPixels = 8;

// Everything the window shows beyond the clicked planner's global lists. The
// one piece of state the GLUT callbacks share.
struct PlannerWindow {
    bool inScene = false;      // false: the clicked planner, drawn from its lists
    bool scaledMouse = false;  // a loaded scene: pointer pixels scale to the workspace
    Scene scene;
    ScenePlan plan;
    bool showExact = false;
    Route clickedExact;  // the exact route of the clicked scene, once 'e' asked for it
    Grab grab;
    bool moved = false;  // the current drag has moved something
    int width = 500;
    int height = 500;
};

PlannerWindow window;

Position workspacePosition(int x, int y) {
    if (!window.scaledMouse) return {x, y};
    const double sx = static_cast<double>(window.scene.width) / std::max(window.width, 1);
    const double sy = static_cast<double>(window.scene.height) / std::max(window.height, 1);
    return {static_cast<int32_t>(x * sx + 0.5), static_cast<int32_t>(y * sy + 0.5)};
}

int32_t reachInUnits() {
    if (!window.scaledMouse) return kReachPixels;
    return std::max<int32_t>(kReachPixels, kReachPixels * window.scene.width / std::max(window.width, 1));
}

void applyProjection() {
    glViewport(0, 0, window.width, window.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (window.inScene)
        glOrtho(0, window.scene.width, window.scene.height, 0, -1, 1);
    else
        glOrtho(0, 500, 500, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void replan() { window.plan = planScene(window.scene); }

void printComparison() {
    const std::string line = window.inScene ? comparisonLine(window.plan.roadmap.route, window.plan.exact)
                                            : comparisonLine(clickedRoute(), window.clickedExact);
    console.print("%s\n", line.c_str());
}

void saveCurrentScene() {
    if (!window.inScene && !clickedSceneComplete()) {
        console.print("Nothing to save yet: place three obstacles, a start and a goal first\n");
        return;
    }
    const SceneSaving saving = saveScene(window.inScene ? window.scene : clickedScene(), std::time(nullptr));
    console.print("%s\n", savingReport(saving).c_str());
}

void clearEverything() {
    resetWorkspace();
    window.inScene = false;
    window.scaledMouse = false;
    window.showExact = false;
    window.clickedExact = Route{};
    window.grab = Grab{};
    applyProjection();
}

void onDisplay() {
    glClear(GL_COLOR_BUFFER_BIT);
    if (window.inScene) {
        drawScene(window.scene, window.plan, window.showExact);
    } else {
        drawClickedWorkspace();
        if (window.showExact) drawRoute(window.clickedExact, kExactRed, kExactGreen, kExactBlue);
    }
    glutSwapBuffers();
}

void onReshape(int width, int height) {
    window.width = width;
    window.height = height;
    applyProjection();
}

void onMouse(int button, int state, int x, int y) {
    if (button == GLUT_LEFT_BUTTON && state == GLUT_UP) {
        if (window.moved) printComparison();
        window.grab = Grab{};
        window.moved = false;
        return;
    }
    if (state != GLUT_DOWN) return;
    if (button == GLUT_LEFT_BUTTON) {
        const Position at = workspacePosition(x, y);
        if (window.inScene) {
            window.grab = grabAt(window.scene, at, reachInUnits());
            return;
        }
        // A finished clicked scene can be rearranged too; the press itself
        // still counts as a click that changes nothing.
        if (clickedSceneComplete()) window.grab = grabAt(clickedScene(), at, reachInUnits());
        if (placeClick(x, y, console)) glutPostRedisplay();
    } else if (button == GLUT_RIGHT_BUTTON) {
        clearEverything();
        glutPostRedisplay();
    }
}

void onMotion(int x, int y) {
    if (window.grab.target == Grab::nothing) return;
    if (!window.inScene) {
        // The first move turns the clicked planner's result into a scene.
        window.scene = clickedScene();
        window.inScene = true;
        applyProjection();
        replan();
    }
    if (dragTo(window.scene, window.grab, workspacePosition(x, y))) {
        replan();
        window.moved = true;
    }
    glutPostRedisplay();
}

void onKey(unsigned char key, int, int) {
    if (key == 's') {
        saveCurrentScene();
    } else if (key == 'e') {
        if (!window.inScene && !clickedSceneComplete()) return;
        if (!window.inScene) window.clickedExact = planExactRoute(clickedScene());
        window.showExact = !window.showExact;
        if (window.showExact) printComparison();
        glutPostRedisplay();
    }
}

// The window's size for a workspace: one pixel a unit, scaled down to fit the screen.
void sizeWindowFor(const Scene& scene) {
    const double room_w = std::max(100, glutGet(GLUT_SCREEN_WIDTH) - 100);
    const double room_h = std::max(100, glutGet(GLUT_SCREEN_HEIGHT) - 100);
    const double scale = std::min({1.0, room_w / scene.width, room_h / scene.height});
    window.width = std::max(1, static_cast<int>(scene.width * scale));
    window.height = std::max(1, static_cast<int>(scene.height * scale));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<OptionSpec> options = kGlutOptions;
    options.push_back({"--scene", true});
    options.push_back({"--batch", false});
    const CommandLine command_line =
        read_command_line(argc, argv, kAbout, options, std::numeric_limits<std::size_t>::max(), std::cout, std::cerr);
    if (!command_line.proceed) return command_line.exit_status;

    if (command_line.has("--batch")) {
        if (command_line.options.size() != 1)
            return report_usage_error(kAbout, "--batch takes no other option", std::cerr);
        if (command_line.operands.empty()) return report_usage_error(kAbout, "--batch needs a FILE", std::cerr);
        return runBatch(command_line.operands, std::cout, std::cerr);
    }
    if (!command_line.operands.empty())
        return report_usage_error(kAbout, "unexpected argument '" + command_line.operands.front() + "'", std::cerr);

    // The console lines must reach a pipe as they happen; StdoutConsole flushes
    // each one, and line buffering covers anything else written to stdout.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    if (command_line.has("--scene")) {
        const std::string file = command_line.options.at("--scene");
        const SceneReading reading = readSceneFile(file);
        if (!reading.ok) {
            for (const std::string& line : readingErrors(file, reading)) std::cerr << line << "\n";
            std::cerr.flush();
            return 2;
        }
        window.scene = reading.scene;
        window.inScene = true;
        window.scaledMouse = true;
    }

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    if (window.inScene) sizeWindowFor(window.scene);
    glutInitWindowSize(window.width, window.height);
    glutInitWindowPosition(100, 100);
    glutCreateWindow("Quillmere P5");
    // Closing the window (WM_DELETE_WINDOW) ends the program with status 0.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_EXIT);

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    initGraphics();

    if (window.inScene) {
        replan();
        printComparison();
    }

    glutDisplayFunc(onDisplay);
    glutReshapeFunc(onReshape);
    glutMouseFunc(onMouse);
    glutMotionFunc(onMotion);
    glutKeyboardFunc(onKey);
    glutMainLoop();
    return 0;
}
