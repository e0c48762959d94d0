"""The module's public names, wherever in the package they are written, are
known by the name programs use: tintlimb.NAME in a traceback's last line,
in help() and in a pickle."""

import pickle
import traceback
import unittest

import tintlimb


class PublicNamesTest(unittest.TestCase):
    def test_every_public_name_is_known_as_tintlimb_name(self):
        for name in tintlimb.__all__:
            with self.subTest(name=name):
                value = getattr(tintlimb, name)
                self.assertEqual((value.__module__, value.__qualname__), ("tintlimb", name))

    def test_an_uncaught_error_is_shown_by_its_public_name(self):
        error = tintlimb.Unreachable("error unreachable: 900 100", "unreachable", "900 100", "moveto 900.0 100.0")
        self.assertEqual(traceback.format_exception_only(error),
                         ["tintlimb.Unreachable: error unreachable: 900 100 (to moveto 900.0 100.0)\n"])

    def test_values_survive_a_pickle(self):
        state = tintlimb.State((90.0, 0.0, -12.5), tintlimb.Point(475.0, 145.25), True)
        copy = pickle.loads(pickle.dumps(state))
        self.assertEqual((type(copy), type(copy.tip), copy), (tintlimb.State, tintlimb.Point, state))


if __name__ == "__main__":
    unittest.main()
