// The planner program: a GLUT window whose mouse callback feeds the
// click state machine and whose display callback draws the global state.
#include <GL/freeglut.h>
#include <GL/gl.h>

#include <cstdio>
#include <iostream>
#include <vector>

#include "planner/obstacle_glyph.h"
#include "planner/placement.h"
#include "planner/workspace.h"
#include "platform/command_line.h"
#include "platform/console.h"

namespace {

StdoutConsole console;

const ProgramAbout kAbout{"pathplanner",
                          "Usage: pathplanner [OPTION]\n"
                          "Place three square obstacles, a start and a goal with the left mouse button;\n"
                          "the shortest route over the visibility graph of a vertical-cell roadmap is\n"
                          "drawn in red. A right click clears everything.\n"
                          "\n"
                          "  -h, --help           show this help and exit\n"
                          "      --version        show the version and exit\n"
                          "  -display DISPLAY     the X display to open\n"
                          "  -geometry WxH+X+Y    the window's size and place\n"
                          "  -iconic, -direct, -indirect, -gldebug, -sync\n"
                          "                       passed on to GLUT as they are\n"};

// The X options GLUT reads itself; they reach glutInit untouched.
const std::vector<OptionSpec> kGlutOptions{{"-display", true},
                                           {"-geometry", true},
                                           {"-iconic", false},
                                           {"-direct", false},
                                           {"-indirect", false},
                                           {"-gldebug", false},
                                           {"-sync", false}};

void setColour(const Colour& c) { glColor3d(c.r, c.g, c.b); }

}  // namespace

void initGraphics() {
    glClearColor(1, 1, 1, 0);
    glShadeModel(GL_FLAT);
    glPointSize(10);
    glMatrixMode(GL_PROJECTION);
    glEnable(GL_POINT_SMOOTH);
}

void drawDisc(float cx, float cy, float r) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(cx, cy, 0);
    glBegin(GL_POLYGON);
    for (const DiscVertex& v : discVertices(r)) glVertex2d(v.x, v.y);
    glEnd();
    glPopMatrix();
}

void drawObstacle(const Square& s) {
    for (const GlyphShape& shape : obstacleGlyph(s)) {
        setColour(shape.colour);
        switch (shape.kind) {
        case GlyphShape::polygon:
            glBegin(GL_POLYGON);
            for (const GlyphVertex& v : shape.vertices) glVertex2i(v.x, v.y);
            glEnd();
            break;
        case GlyphShape::line:
            glLineWidth(static_cast<GLfloat>(shape.lineWidth));
            glBegin(GL_LINES);
            glVertex2d(shape.x1, shape.y1);
            glVertex2d(shape.x2, shape.y2);
            glEnd();
            break;
        case GlyphShape::disc:
            drawDisc(shape.cx, shape.cy, shape.radius);
            break;
        }
    }
}

void drawPoint(const Point& p) {
    const PointStyle style = pointStyle(p.kind);
    glPointSize(static_cast<GLfloat>(style.size));
    setColour(style.colour);
    glBegin(GL_POINTS);
    glVertex2i(p.x, p.y);
    glEnd();
}

// Each line its own block, width and colour set again before every one.
static void drawGreyLines(const std::vector<Line>& lines, GLfloat width, double grey) {
    for (const Line& l : lines) {
        glLineWidth(width);
        glColor3d(grey, grey, grey);
        glBegin(GL_LINES);
        glVertex2i(l.x1, l.y1);
        glVertex2i(l.x2, l.y2);
        glEnd();
    }
}

void onDisplay() {
    glClear(GL_COLOR_BUFFER_BIT);
    for (const Square& s : squares) drawObstacle(s);
    drawGreyLines(freeSegments, 1.5f, 0.8);
    drawGreyLines(edgeLines, 0.5f, 0.9);
    // Last to first, so that the start is drawn on top.
    for (auto p = points.rbegin(); p != points.rend(); ++p) drawPoint(*p);
    glColor3d(1, 0, 0);
    glLineWidth(2.5f);
    glBegin(GL_LINES);
    for (const Line& l : pathLines) {
        glVertex2i(l.x1, l.y1);
        glVertex2i(l.x2, l.y2);
    }
    glEnd();
    glutSwapBuffers();
}

void onReshape(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 500, 500, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void onMouse(int button, int state, int x, int y) {
    if (state != GLUT_DOWN) return;
    if (button == GLUT_LEFT_BUTTON) {
        if (placeClick(x, y, console)) glutPostRedisplay();
    } else if (button == GLUT_RIGHT_BUTTON) {
        resetWorkspace();
        glutPostRedisplay();
    }
}

int main(int argc, char** argv) {
    const CommandLine command_line = read_command_line(argc, argv, kAbout, kGlutOptions, 0, std::cout, std::cerr);
    if (!command_line.proceed) return command_line.exit_status;

    // The console lines must reach a pipe as they happen; StdoutConsole flushes
    // each one, and line buffering covers anything else written to stdout.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    glutInitWindowSize(500, 500);
    glutInitWindowPosition(100, 100);
    glutCreateWindow("Quillmere P5");
    // Closing the window (WM_DELETE_WINDOW) ends the program with status 0.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_EXIT);

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    initGraphics();

    glutDisplayFunc(onDisplay);
    glutReshapeFunc(onReshape);
    glutMouseFunc(onMouse);
    glutMainLoop();
    return 0;
}
