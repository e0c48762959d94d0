// Draws what the stream reader holds on the page's canvas. At its own
// 950 x 692 pixels the canvas is drawn pixel for pixel as the desktop draws
// it; at any other size, in the screen's pixels: shapes scaled, lines at
// least one screen pixel wide, so that nothing thin breaks up.
'use strict';

(function (page) {
  const WIDTH = 950;
  const HEIGHT = 692;
  const WINDOW_GREY = 'rgb(192,192,192)';  // the desktop window's own colour
  const WHITE = 'rgb(255,255,255)';
  // An obstacle's edges and its inside, as canvas/obstacle_picture.h has them.
  const OBSTACLE_OUTLINE = 'rgb(50,50,64)';
  const OBSTACLE_FILL = 'rgb(90,90,110)';
  const DISC = 10;  // the joints, the brush and the dots
  const BASE = [450, 470, 50, 30];  // the white base: left, top, width, height

  // The 10 x 10 disc of the desktop canvas (fl_pie under X): per row, the
  // first filled column and how many follow.
  const DISC_ROWS = [[3, 4], [2, 6], [1, 8], [0, 10], [0, 10], [0, 10], [0, 10], [1, 8], [2, 6], [3, 4]];

  function scaledDisc(context, x, y) {
    context.fillStyle = WHITE;
    context.beginPath();
    context.arc(x + DISC / 2, y + DISC / 2, DISC / 2, 0, 2 * Math.PI);
    context.fill();
  }

  // A one-pixel line with both ends, as the desktop draws thin lines.
  function drawLine(context, x1, y1, x2, y2) {
    context.fillStyle = WHITE;
    const dx = Math.abs(x2 - x1);
    const dy = Math.abs(y2 - y1);
    if (dx > 4 * WIDTH || dy > 4 * HEIGHT) return;  // never from the arm; keep a wild one cheap
    const sx = x1 < x2 ? 1 : -1;
    const sy = y1 < y2 ? 1 : -1;
    let error = dx - dy;
    let x = x1;
    let y = y1;
    for (;;) {
      context.fillRect(x, y, 1, 1);
      if (x === x2 && y === y2) break;
      const twice = 2 * error;
      if (twice > -dy) { error -= dy; x += sx; }
      if (twice < dx) { error += dx; y += sy; }
    }
  }

  class CanvasDrawing {
    // reader: the StreamReader whose dots, obstacles and arm are drawn.
    constructor(canvas, geometry, reader) {
      this.canvas = canvas;
      this.geometry = geometry;
      this.reader = reader;
      this.screen = canvas.getContext('2d', { alpha: false });
      this.backdrop = document.createElement('canvas');  // the picture, the obstacles and the dots
      this.backdrop.width = WIDTH;
      this.backdrop.height = HEIGHT;
      this.kept = this.backdrop.getContext('2d', { alpha: false });
      this.background = null;     // the picture, once loaded
      this.backdropStale = false; // the obstacles changed or the picture was cleared: rebuilt before the next frame
      this.frameAsked = false;
      this.scaleX = 1;            // screen pixels per canvas pixel, across and down
      this.scaleY = 1;
    }

    oneToOne() { return this.canvas.width === WIDTH && this.canvas.height === HEIGHT; }

    drawn() { return !this.frameAsked; }

    askFrame() {
      if (this.frameAsked) return;
      this.frameAsked = true;
      window.requestAnimationFrame(() => this.drawFrame());
    }

    showBackground(bitmap) {
      this.background = bitmap;
      this.rebuild();
    }

    // A new dot, drawn on what is kept at once.
    addDot(x, y) {
      this.fillDisc(this.kept, x, y);
      this.askFrame();
    }

    // The kept picture no longer holds what the reader holds: drawn afresh
    // before the next frame.
    markStale() {
      this.backdropStale = true;
      this.askFrame();
    }

    rebuild() {
      this.drawBackdrop();
      this.askFrame();
    }

    fillDisc(context, x, y) {
      if (!this.oneToOne()) { scaledDisc(context, x, y); return; }
      context.fillStyle = WHITE;
      for (let row = 0; row < DISC; ++row) context.fillRect(x + DISC_ROWS[row][0], y + row, DISC_ROWS[row][1], 1);
    }

    // The pixels from x1 to x2 and y1 to y2 (inclusive) that lie on the canvas.
    fillCutBox(context, x1, y1, x2, y2) {
      if (!this.oneToOne()) {  // the same pixels' area, scaled (huge ones clipped to the canvas first)
        x1 = Math.max(x1, -1);
        y1 = Math.max(y1, -1);
        x2 = Math.min(x2, WIDTH);
        y2 = Math.min(y2, HEIGHT);
        if (x1 <= x2 && y1 <= y2) context.fillRect(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
        return;
      }
      x1 = Math.max(x1, 0);
      y1 = Math.max(y1, 0);
      x2 = Math.min(x2, WIDTH - 1);
      y2 = Math.min(y2, HEIGHT - 1);
      if (x1 <= x2 && y1 <= y2) context.fillRect(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
    }

    // The rectangle with its edges in the outline colour, then its open inside.
    drawObstacle(context, o) {
      context.fillStyle = OBSTACLE_OUTLINE;
      this.fillCutBox(context, o[0], o[1], o[2], o[3]);
      context.fillStyle = OBSTACLE_FILL;
      this.fillCutBox(context, o[0] + 1, o[1] + 1, o[2] - 1, o[3] - 1);
    }

    drawBackdrop() {
      const kept = this.kept;
      this.backdropStale = false;
      if (this.backdrop.width !== this.canvas.width || this.backdrop.height !== this.canvas.height) {
        this.backdrop.width = this.canvas.width;
        this.backdrop.height = this.canvas.height;
      }
      kept.setTransform(this.scaleX, 0, 0, this.scaleY, 0, 0);
      kept.imageSmoothingEnabled = !this.oneToOne();
      kept.imageSmoothingQuality = 'high';
      kept.fillStyle = WINDOW_GREY;
      kept.fillRect(0, 0, WIDTH, HEIGHT);
      if (this.background) kept.drawImage(this.background, 0, 0);
      for (const o of this.reader.obstacles) this.drawObstacle(kept, o);
      for (const d of this.reader.dots) this.fillDisc(kept, d[0], d[1]);
    }

    drawFrame() {
      this.frameAsked = false;
      if (this.backdropStale) this.drawBackdrop();
      this.screen.setTransform(1, 0, 0, 1, 0, 0);
      this.screen.drawImage(this.backdrop, 0, 0);
      if (this.oneToOne()) this.drawArm(); else this.drawScaledArm();
    }

    // The links, the three joints, then the brush, and the base, pixel for
    // pixel as the desktop draws them.
    drawArm() {
      const points = this.reader.points;
      for (let k = 0; k < 3; ++k) {
        const a = this.geometry.lineEnd(points[k]);
        const b = this.geometry.lineEnd(points[k + 1]);
        drawLine(this.screen, a[0], a[1], b[0], b[1]);
      }
      for (const p of points) {
        const corner = this.geometry.boxCorner(p, DISC);
        this.fillDisc(this.screen, corner[0], corner[1]);
      }
      this.screen.fillStyle = WHITE;
      this.screen.fillRect(BASE[0], BASE[1], BASE[2], BASE[3]);
    }

    // The arm at the size shown: the links through the middles of the pixels
    // the desktop's lines start and end on, the joints and the brush as discs.
    drawScaledArm() {
      const screen = this.screen;
      screen.setTransform(this.scaleX, 0, 0, this.scaleY, 0, 0);
      const ends = this.reader.points.map((p) => this.geometry.lineEnd(p).map((v) => v + 0.5));
      screen.strokeStyle = WHITE;
      screen.lineWidth = Math.max(1, 1 / Math.min(this.scaleX, this.scaleY));
      screen.lineCap = 'round';
      screen.beginPath();
      for (let k = 0; k < 3; ++k) {
        const a = ends[k];
        const b = ends[k + 1];
        if (Math.abs(b[0] - a[0]) > 4 * WIDTH || Math.abs(b[1] - a[1]) > 4 * HEIGHT) continue;
        screen.moveTo(a[0], a[1]);
        screen.lineTo(b[0], b[1]);
      }
      screen.stroke();
      for (const p of this.reader.points) {
        const corner = this.geometry.boxCorner(p, DISC);
        scaledDisc(screen, corner[0], corner[1]);
      }
      screen.fillStyle = WHITE;
      screen.fillRect(BASE[0], BASE[1], BASE[2], BASE[3]);
    }

    // The canvas's own pixels follow the size it is shown at, in the screen's
    // pixels (so also on a screen of two pixels to the CSS pixel).
    fitTo(width, height) {
      width = Math.max(1, Math.round(width));
      height = Math.max(1, Math.round(height));
      if (width === this.canvas.width && height === this.canvas.height) return;
      this.canvas.width = width;
      this.canvas.height = height;
      this.scaleX = width / WIDTH;
      this.scaleY = height / HEIGHT;
      this.rebuild();
    }
  }

  // Keeps the drawing's canvas at the size it is shown at.
  function watchSize(drawing) {
    const canvas = drawing.canvas;
    if (typeof ResizeObserver !== 'function') return;  // then always 950 x 692, scaled by the browser
    const observer = new ResizeObserver(function (entries) {
      const entry = entries[entries.length - 1];
      const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      if (box) {
        drawing.fitTo(box.inlineSize, box.blockSize);
      } else {
        const ratio = window.devicePixelRatio || 1;
        drawing.fitTo(entry.contentRect.width * ratio, entry.contentRect.height * ratio);
      }
    });
    try {
      observer.observe(canvas, { box: 'device-pixel-content-box' });
    } catch (e) {
      observer.observe(canvas);
    }
    // A new pixel ratio alone (the window moved to another screen, a zoom)
    // may leave the CSS size as it was, and the observer quiet.
    let ratio = window.devicePixelRatio || 1;
    function onRatio() {
      const now = window.devicePixelRatio || 1;
      if (now === ratio) return;
      ratio = now;
      const box = canvas.getBoundingClientRect();
      drawing.fitTo(box.width * now, box.height * now);
    }
    window.addEventListener('resize', onRatio);
    if (window.matchMedia) {
      (function listen() {
        const query = window.matchMedia('(resolution: ' + ratio + 'dppx)');
        query.addEventListener('change', function () { onRatio(); listen(); }, { once: true });
      })();
    }
    setInterval(onRatio, 1000);  // not every browser tells of a new ratio
  }

  page.CanvasDrawing = CanvasDrawing;
  page.watchSize = watchSize;
})(window.tintlimbPage = window.tintlimbPage || {});
