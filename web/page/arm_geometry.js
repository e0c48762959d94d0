// The arm as the page computes it: forward kinematics worked out as the arm
// works them out (the same products in the same order, so the very same
// doubles), and the one mapping from world points (origin at joint 1, y
// upwards) to window pixels (origin top-left, y downwards). The measures
// (pi, link lengths, start pose, the window point of the world origin) are
// the server's own, from /arm.json.
'use strict';

(function (page) {
  function jointTransform(pi, theta, a) {
    const r = theta * pi / 180;
    const c = Math.cos(r);
    const s = Math.sin(r);
    return [[c, -s, 0, a], [s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]];
  }

  function multiply(left, right) {
    const rows = left.length;
    const cols = right[0].length;
    const inner = right.length;
    const product = [];
    for (let i = 0; i < rows; ++i) {
      const row = new Array(cols).fill(0);
      for (let j = 0; j < cols; ++j)
        for (let k = 0; k < inner; ++k) row[j] = right[k][j] * left[i][k] + row[j];
      product.push(row);
    }
    return product;
  }

  // Whether truncating v toward zero gives a value an int32 holds.
  function fitsInt(v) { return v > -2147483649 && v < 2147483648; }

  function isNumber(v) { return typeof v === 'number' && Number.isFinite(v); }

  function numbers(list, count) { return Array.isArray(list) && list.length === count && list.every(isNumber); }

  class ArmGeometry {
    // The geometry of /arm.json as parsed, or null when it does not hold
    // the measures of an arm.
    static fromMeasures(m) {
      if (m === null || typeof m !== 'object' || !isNumber(m.pi) || !numbers(m.link_lengths, 4) ||
          !numbers(m.start_angles, 4) || !numbers(m.window_origin, 2) || !m.window_origin.every(Number.isInteger))
        return null;
      return new ArmGeometry(m.pi, m.link_lengths, m.start_angles, m.window_origin);
    }

    constructor(pi, lengths, startAngles, origin) {
      this.pi = pi;
      this.lengths = lengths.slice();
      this.start = startAngles.slice();
      this.originX = origin[0];
      this.originY = origin[1];
    }

    // The mapping, and the only one: window x = world x + origin x, window
    // y = origin y - world y.
    windowOf(x, y) { return [x + this.originX, this.originY - y]; }

    // The window end of a line: the world point truncated first and mapped
    // afterwards, as the desktop draws the links.
    lineEnd(p) { return this.windowOf(Math.trunc(p[0]), Math.trunc(p[1])); }

    // The top-left corner of a diameter x diameter box centred on a world
    // point: mapped first and truncated afterwards, as the desktop places
    // the joints, the brush and the dots.
    boxCorner(p, diameter) {
      const w = this.windowOf(p[0], p[1]);
      const half = Math.trunc(diameter / 2);
      return [Math.trunc(w[0] - half), Math.trunc(w[1] - half)];
    }

    startAngles() { return this.start.slice(); }

    // The world points of joint 1, joint 2, joint 3 and the tip for the
    // angles a[1], a[2], a[3] (a[0], the base's, turns nothing).
    forwardKinematics(a) {
      const l = this.lengths;
      const origin = [[0], [0], [0], [1]];
      const t1 = jointTransform(this.pi, a[1], l[0]);
      const t12 = multiply(t1, jointTransform(this.pi, a[2], l[1]));
      const t123 = multiply(t12, jointTransform(this.pi, a[3], l[2]));
      const t1234 = multiply(t123, jointTransform(this.pi, 0, l[3]));
      return [t1, t12, t123, t1234].map(function (t) {
        const p = multiply(t, origin);
        return [p[0][0], p[1][0]];
      });
    }

    // Whether the lines and discs of a world point land on window pixels an
    // int holds, as the desktop client asks before it takes a pose.
    pointDrawable(p) {
      if (!Number.isFinite(p[0]) || !Number.isFinite(p[1])) return false;
      const w = this.windowOf(p[0], p[1]);
      const end = this.lineEnd(p);
      return fitsInt(end[0]) && fitsInt(end[1]) &&
        fitsInt(w[0] - 10) && fitsInt(w[0] + 10) && fitsInt(w[1] - 10) && fitsInt(w[1] + 10);
    }

    drawableWith(angles) {
      return this.forwardKinematics(angles).every((p) => this.pointDrawable(p));
    }
  }

  page.ArmGeometry = ArmGeometry;
})(window.tintlimbPage = window.tintlimbPage || {});
