#!/usr/bin/env python3
"""The game.json on standard input with N lines in place of the start room's five (half of each
kind, as long as the shipped ones, at places from a fixed seed), on standard output.

    bench/lined_room.py N <data/game.json >copy/game.json
"""
import json
import random
import sys

lines = int(sys.argv[1])
data = json.load(sys.stdin)
rng = random.Random(7)
for room in data["rooms"]:
    for layer in room["layers"]:
        placed = layer["instances"]
        if not placed or placed[0]["object"] != "obj_lines":
            continue
        layer["instances"] = []
        for i in range(lines):
            x, y = rng.randrange(640), rng.randrange(360)
            if i % 2 == 0:
                layer["instances"].append({"object": "obj_lines", "x": x, "y": y, "image_yscale": 37})
            else:
                layer["instances"].append({"object": "obj_lines1", "x": x, "y": y, "image_xscale": 40})
json.dump(data, sys.stdout)
