"""The GDAL driver IGO as users meet it: ogrinfo, ogr2ogr and osgeo.ogr on a
device-like igo.db, with GDAL_DRIVER_PATH naming the folder of ogr_IGO.so.

    python3 igo_driver_test.py IGOCONV IGOCONV_SAMPLE

Every test works in a temporary folder of its own.
"""

import os
import resource
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

from osgeo import gdal, ogr

IGOCONV = os.path.abspath(sys.argv[1])
SAMPLE = os.path.abspath(sys.argv[2])
del sys.argv[1:3]

gdal.UseExceptions()
ogr.UseExceptions()

KML = "{http://earth.google.com/kml/2.0}"
UNIT = 1 / 8388608  # one fixed-point unit of a position, in degrees


def run(*command, cwd, check=True):
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    if check and result.returncode != 0:
        raise AssertionError(f"{command} failed ({result.returncode}):\n{result.stderr}")
    return result


def rows(path, table):
    """Every row of a table: ID -> (F1, F2, HDR, DATA)."""
    with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as connection:
        return {row[0]: row[1:] for row in
                connection.execute(f"select ID, F1, F2, HDR, DATA from {table} order by ID")}


def read(path):
    with open(path, "rb") as file:
        return file.read()


def all_rows(path):
    return {table: rows(path, table) for table in ("WPOIGLOUP_V1", "WPOILABEL_V1", "TRACKS_V1")}


def kml_pois(folder):
    """The POIs of mode d's igo.kml: (group, name, description, lon, lat)."""
    run(IGOCONV, "d", cwd=folder)
    root = ET.parse(os.path.join(folder, "igo.kml")).getroot()
    pois = []
    groups = []
    for group in root.find(KML + "Folder").findall(KML + "Folder"):
        name = group.findtext(KML + "name")
        groups.append(name)
        for placemark in group.findall(KML + "Placemark"):
            lon, lat = placemark.findtext(f"{KML}Point/{KML}coordinates").split(",")[:2]
            pois.append((name, placemark.findtext(KML + "name") or "",
                         placemark.findtext(KML + "description") or "", lon, lat))
    return groups, pois


def layer_features(path, layer):
    dataset = gdal.OpenEx(path, gdal.OF_VECTOR)
    assert dataset.GetDriver().ShortName == "IGO", dataset.GetDriver().ShortName
    return [feature for feature in dataset.GetLayerByName(layer)], dataset


class DeviceDatabase(unittest.TestCase):
    """A device-like igo.db: the sample's groups (one empty), POIs (a hidden
    and a deleted one, non-ASCII texts) and tracks with gaps, row IDs made
    sparse, and POIs with multi-line texts and positions off the 6-decimal
    grid added by mode e."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="igo-gdal-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.db = os.path.join(self.folder, "igo.db")
        run(SAMPLE, self.db, cwd=self.folder)
        with sqlite3.connect(self.db) as connection:
            for table, factor in (("WPOILABEL_V1", 7), ("WPOIGLOUP_V1", 5)):
                connection.execute(f"update {table} set ID = -ID")
                connection.execute(f"update {table} set ID = -ID * {factor} + 3")
        run(IGOCONV, "d", cwd=self.folder)
        with open(os.path.join(self.folder, "igo.kml"), encoding="utf-8") as file:
            kml = file.read()
        added = ("<Placemark><name>Zwei\nZeilen</name><description>erste Zeile\nzweite "
                 "Zeile &amp; mehr</description><Point><coordinates>19.1234567,47.7654321"
                 "</coordinates></Point></Placemark>\n"
                 "<Placemark><name>Süd-West</name><description>Ω</description><Point>"
                 "<coordinates>-70.00000049,-33.99999951</coordinates></Point></Placemark>\n")
        marker = "</Folder>"
        at = kml.index(marker)
        with open(os.path.join(self.folder, "igo.kml"), "w", encoding="utf-8") as file:
            file.write(kml[:at] + added + kml[at:])
        run(IGOCONV, "e", cwd=self.folder)
        os.remove(os.path.join(self.folder, "igo.kml"))

    def ogr2ogr(self, *arguments, check=True):
        return run("ogr2ogr", *arguments, cwd=self.folder, check=check)

    def make_source(self, name, features, driver="GeoJSON", options=()):
        """A file of point features made by GDAL: (name, description, group, wkt)."""
        path = os.path.join(self.folder, name)
        memory = gdal.GetDriverByName("Memory").Create("", 0, 0, 0, gdal.GDT_Unknown)
        srs = ogr.osr.SpatialReference()
        srs.ImportFromEPSG(4326)
        srs.SetAxisMappingStrategy(ogr.osr.OAMS_TRADITIONAL_GIS_ORDER)
        layer = memory.CreateLayer("stations", srs, ogr.wkbUnknown)
        for field in ("name", "description", "group"):
            layer.CreateField(ogr.FieldDefn(field, ogr.OFTString))
        for name_, description, group, wkt in features:
            feature = ogr.Feature(layer.GetLayerDefn())
            feature["name"] = name_
            feature["description"] = description
            if group is not None:
                feature["group"] = group
            feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
            layer.CreateFeature(feature)
        gdal.VectorTranslate(path, memory, format=driver, layerCreationOptions=list(options))
        return path

    # Reading ---------------------------------------------------------------

    def test_ogrinfo_opens_igo_db_with_the_driver(self):
        out = run("ogrinfo", "-ro", "igo.db", cwd=self.folder).stdout
        self.assertIn("using driver `IGO' successful", out)
        for layer in ("1: pois (Point)", "2: groups (None)", "3: tracks (Multi Line String)",
                      "4: track_points (Point)"):
            self.assertIn(layer, out)
        summary = run("ogrinfo", "-ro", "-so", "igo.db", "pois", cwd=self.folder).stdout
        self.assertIn("Feature Count: 12", summary)
        self.assertIn("EPSG\",4326", summary.replace(" ", ""))

    def test_pois_are_those_of_mode_d_plus_the_hidden_ones(self):
        _, expected = kml_pois(self.folder)
        features, dataset = layer_features(self.db, "pois")
        shown = []
        hidden = []
        for feature in features:
            point = feature.GetGeometryRef()
            row = (feature["group"], feature["name"] or "", feature["description"] or "",
                   point.GetX(), point.GetY())
            (hidden if feature["hidden"] else shown).append(row)
        self.assertEqual(len(shown), len(expected))
        for got, want in zip(sorted(shown), sorted(expected)):
            self.assertEqual(got[:3], want[:3])
            self.assertEqual(f"{got[3]:.6f}", want[3])
            self.assertEqual(f"{got[4]:.6f}", want[4])
            # The fixed-point value itself, not a rounded one.
            self.assertEqual(got[3] / UNIT, round(got[3] / UNIT))
        self.assertEqual([row[:3] for row in hidden],
                         [("Café & Bäckerei", "Ausgeblendet", "hidden")])
        names = [row[1] for row in shown]
        self.assertIn("Zwei\nZeilen", names)
        self.assertNotIn("Geschlossen", names)  # the deleted one
        # FIDs are the row IDs, random read by FID works.
        ids = sorted(rows(self.db, "WPOILABEL_V1"))
        layer = dataset.GetLayerByName("pois")
        fids = [feature.GetFID() for feature in features]
        self.assertTrue(set(fids) <= set(ids))
        self.assertEqual(layer.GetFeature(fids[3])["name"], features[3]["name"])
        self.assertEqual(layer.GetFeatureCount(), len(features))
        # Filters of any driver.
        layer.SetAttributeFilter("\"group\" = 'Tankstellen'")
        self.assertEqual(sorted(f["name"] for f in layer), ["OMV Budapest", "Shell Üllői út"])
        layer.SetAttributeFilter(None)
        layer.SetSpatialFilterRect(-10, -50, 0, -30)
        self.assertEqual([f["name"] for f in layer], ["Westlich & südlich"])
        layer.SetSpatialFilter(None)
        extent = layer.GetExtent()
        self.assertEqual(extent[0], min(f.GetGeometryRef().GetX() for f in features))
        sql = dataset.ExecuteSQL("select count(*) from pois where hidden = 1")
        self.assertEqual(sql.GetNextFeature().GetField(0), 1)
        dataset.ReleaseResultSet(sql)

    def test_groups_include_the_empty_one(self):
        features, _ = layer_features(self.db, "groups")
        self.assertEqual([f["name"] for f in features],
                         ["Restaurants", "Tankstellen", "Café & Bäckerei", "Leere Gruppe",
                          "Sehenswürdigkeiten 🏰"])
        self.assertEqual([f["poi_count"] for f in features], [5, 2, 2, 0, 3])
        self.assertEqual([f.GetFID() for f in features], sorted(rows(self.db, "WPOIGLOUP_V1")))

    def test_tracks_match_mode_t_point_for_point(self):
        run(IGOCONV, "t", cwd=self.folder)
        gpx = gdal.OpenEx(os.path.join(self.folder, "igo.gpx"), gdal.OF_VECTOR)
        igo = gdal.OpenEx(self.db, gdal.OF_VECTOR)
        want = [f for f in gpx.GetLayerByName("tracks")]
        got = [f for f in igo.GetLayerByName("tracks")]
        self.assertEqual(len(got), len(want))
        self.assertGreater(len(got), 1)
        for mine, theirs in zip(got, want):
            lines, other = mine.GetGeometryRef(), theirs.GetGeometryRef()
            self.assertEqual(lines.GetGeometryCount(), other.GetGeometryCount())
            for i in range(lines.GetGeometryCount()):
                a, b = lines.GetGeometryRef(i).GetPoints(), other.GetGeometryRef(i).GetPoints()
                self.assertEqual(len(a), len(b))
                for p, q in zip(a, b):
                    self.assertAlmostEqual(p[0], q[0], delta=5e-9)
                    self.assertAlmostEqual(p[1], q[1], delta=5e-9)
            self.assertEqual(mine["point_count"], sum(len(lines.GetGeometryRef(i).GetPoints())
                                                      for i in range(lines.GetGeometryCount())))
        # GDAL's GPX writer makes the tracks of mode t from the layer track_points.
        self.ogr2ogr("-f", "GPX", "again.gpx", "igo.db", "track_points")
        again = gdal.OpenEx(os.path.join(self.folder, "again.gpx"), gdal.OF_VECTOR)
        rebuilt = [f for f in again.GetLayerByName("tracks")]
        self.assertEqual(len(rebuilt), len(want))
        for mine, theirs in zip(rebuilt, want):
            self.assertEqual(
                [len(mine.GetGeometryRef().GetGeometryRef(i).GetPoints())
                 for i in range(mine.GetGeometryRef().GetGeometryCount())],
                [len(theirs.GetGeometryRef().GetGeometryRef(i).GetPoints())
                 for i in range(theirs.GetGeometryRef().GetGeometryCount())])
        split = [f.GetGeometryRef().GetGeometryCount() for f in got]
        self.assertTrue(any(count > 1 for count in split), split)
        want_points = [f for f in gpx.GetLayerByName("track_points")]
        got_points = [f for f in igo.GetLayerByName("track_points")]
        self.assertEqual(len(got_points), len(want_points))
        self.assertEqual(igo.GetLayerByName("tracks").GetFeatureCount(), len(got))
        self.assertEqual(igo.GetLayerByName("track_points").GetFeatureCount(), len(got_points))
        track_fids = [f.GetFID() for f in got]
        for mine, theirs in zip(got_points, want_points):
            self.assertEqual(mine["track_fid"], track_fids[theirs["track_fid"]])
            self.assertEqual(mine["track_seg_id"], theirs["track_seg_id"])
            self.assertEqual(mine["track_seg_point_id"], theirs["track_seg_point_id"])
            self.assertEqual(mine["time"], theirs["time"])
            self.assertAlmostEqual(mine.GetGeometryRef().GetX(), theirs.GetGeometryRef().GetX(),
                                   delta=5e-9)

    def test_ogr2ogr_converts_to_geojson_and_geopackage(self):
        self.ogr2ogr("out.geojson", "igo.db", "pois")
        self.ogr2ogr("-f", "GPKG", "out.gpkg", "igo.db")
        out = gdal.OpenEx(os.path.join(self.folder, "out.gpkg"), gdal.OF_VECTOR)
        self.assertEqual(out.GetLayerByName("pois").GetFeatureCount(), 12)
        igo = gdal.OpenEx(self.db, gdal.OF_VECTOR)
        self.assertEqual(out.GetLayerByName("track_points").GetFeatureCount(),
                         igo.GetLayerByName("track_points").GetFeatureCount())
        geojson = gdal.OpenEx(os.path.join(self.folder, "out.geojson"), gdal.OF_VECTOR)
        self.assertEqual(geojson.GetLayer(0).GetFeatureCount(), 12)

    def test_read_only_open_changes_nothing(self):
        before = read(self.db)
        past = os.stat(self.db).st_mtime_ns - 10**9
        os.utime(self.db, ns=(past, past))
        run("ogrinfo", "-ro", "-al", "igo.db", cwd=self.folder)
        dataset = gdal.OpenEx(self.db, gdal.OF_VECTOR)
        list(dataset.GetLayerByName("pois"))
        with self.assertRaises(RuntimeError):
            dataset.GetLayerByName("pois").DeleteFeature(10)
        del dataset
        self.assertEqual(read(self.db), before)
        self.assertEqual(os.stat(self.db).st_mtime_ns, past)
        self.assertFalse(os.path.exists(self.db + "-journal"))

    # Appending ---------------------------------------------------------------

    STATIONS = [
        ("OMV Győr", "24h\nmit Shop", "Tankstellen", "POINT (17.6351234 47.6874567)"),
        ("Neue Station", "", "Neue Gruppe", "POINT (-0.1234567 51.5000001)"),
        ("Ohne Gruppe", "x", None, "POINT (2.35 48.85)"),
    ]

    def check_appended(self, before, names, description="24h\nmit Shop"):
        after = all_rows(self.db)
        for table, stored in before.items():
            for row_id, row in stored.items():
                self.assertEqual(after[table][row_id], row, f"{table} row {row_id} changed")
        self.assertEqual(len(after["WPOILABEL_V1"]), len(before["WPOILABEL_V1"]) + len(names))
        groups, pois = kml_pois(self.folder)
        by_name = {poi[1]: poi for poi in pois}
        for name in names:
            self.assertIn(name, by_name)
        self.assertEqual(by_name["OMV Győr"][0], "Tankstellen")
        self.assertEqual(by_name["OMV Győr"][2], description)
        self.assertEqual(by_name["OMV Győr"][3:], ("17.635123", "47.687457"))
        self.assertEqual(groups[-2:], ["Neue Gruppe", "Imported"])
        self.assertEqual(by_name["Ohne Gruppe"][0], "Imported")
        return pois

    def test_append_csv(self):
        self.make_source("stations.csv", self.STATIONS, "CSV", ["GEOMETRY=AS_XY"])
        before = all_rows(self.db)
        self.ogr2ogr("-update", "-append", "igo.db", "stations.csv", "-nln", "pois",
                     "-oo", "X_POSSIBLE_NAMES=X", "-oo", "Y_POSSIBLE_NAMES=Y")
        self.check_appended(before, ["OMV Győr", "Neue Station", "Ohne Gruppe"])
        self.assertFalse(os.path.exists(self.db + "-journal"))

    def test_append_geojson(self):
        self.make_source("stations.geojson", self.STATIONS)
        before = all_rows(self.db)
        self.ogr2ogr("-update", "-append", "igo.db", "stations.geojson", "-nln", "pois")
        self.check_appended(before, ["OMV Győr", "Neue Station", "Ohne Gruppe"])

    def test_append_gpx_waypoints(self):
        self.make_source("stations.geojson", self.STATIONS)
        self.ogr2ogr("-f", "GPX", "stations.gpx", "stations.geojson", "-nlt", "POINT", "-nln",
                     "waypoints", "-sql", 'SELECT name, description AS "desc" FROM stations')
        before = all_rows(self.db)
        # GPX calls the description desc, and has no group.
        self.ogr2ogr("-update", "-append", "igo.db", "stations.gpx", "-nln", "pois", "-sql",
                     "SELECT name, \"desc\" AS description, 'Tankstellen' AS \"group\" "
                     "FROM waypoints WHERE name = 'OMV Győr'")
        after = all_rows(self.db)
        self.assertEqual(len(after["WPOILABEL_V1"]), len(before["WPOILABEL_V1"]) + 1)
        _, pois = kml_pois(self.folder)
        self.assertIn(("Tankstellen", "OMV Győr", "24h\nmit Shop", "17.635123", "47.687457"),
                      pois)

    def test_failed_append_leaves_igo_db_as_it_was(self):
        bad = [self.STATIONS[0], ("Linie", "", None, "LINESTRING (1 1, 2 2)"), self.STATIONS[1]]
        off = [self.STATIONS[0], ("Weg", "", None, "POINT (181 10)"), self.STATIONS[1]]
        for number, features in enumerate((bad, off)):
            name = f"bad{number}.geojson"
            self.make_source(name, features)
            before = read(self.db)
            mtime = os.stat(self.db).st_mtime_ns
            result = self.ogr2ogr("-update", "-append", "igo.db", name, "-nln", "pois",
                                  check=False)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("points only" if number == 0 else "not on the globe", result.stderr)
            self.assertEqual(read(self.db), before)
            self.assertEqual(os.stat(self.db).st_mtime_ns, mtime)
            self.assertFalse(os.path.exists(self.db + "-journal"))

    def test_refusals(self):
        self.make_source("stations.geojson", self.STATIONS)
        result = self.ogr2ogr("-update", "-append", "igo.db", "stations.geojson", check=False)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("cannot be created", result.stderr)
        dataset = gdal.OpenEx(self.db, gdal.OF_VECTOR | gdal.OF_UPDATE)
        with self.assertRaisesRegex(RuntimeError, "fixed set of layers"):
            dataset.CreateLayer("stations")
        groups = dataset.GetLayerByName("groups")
        with self.assertRaises(RuntimeError):
            groups.CreateFeature(ogr.Feature(groups.GetLayerDefn()))
        with self.assertRaises(RuntimeError):
            dataset.GetLayerByName("pois").CreateField(ogr.FieldDefn("x", ogr.OFTString))

    # Editing ---------------------------------------------------------------

    def test_edit_and_delete_change_exactly_those_rows(self):
        before = all_rows(self.db)
        dataset = gdal.OpenEx(self.db, gdal.OF_VECTOR | gdal.OF_UPDATE)
        layer = dataset.GetLayerByName("pois")
        by_name = {f["name"]: f for f in layer}
        edited = by_name["Kispipa"]
        edited["description"] = "Zigeunermusik\nseit 1950"
        self.assertEqual(layer.SetFeature(edited), 0)
        hidden = by_name["Ausgeblendet"]
        hidden["hidden"] = 0
        layer.SetFeature(hidden)
        shown = by_name["Gundel"]
        shown["hidden"] = 1
        layer.SetFeature(shown)
        unchanged = by_name["Fischerbastei"]
        layer.SetFeature(unchanged)  # the same fields: nothing to write
        deleted = by_name["OMV Budapest"]
        layer.DeleteFeature(deleted.GetFID())
        dataset.Close() if hasattr(dataset, "Close") else None
        del layer, dataset
        after = all_rows(self.db)
        changed = {row_id for row_id, row in before["WPOILABEL_V1"].items()
                   if after["WPOILABEL_V1"].get(row_id) != row}
        self.assertEqual(changed, {edited.GetFID(), hidden.GetFID(), shown.GetFID(),
                                   deleted.GetFID()})
        self.assertNotIn(deleted.GetFID(), after["WPOILABEL_V1"])
        self.assertEqual(after["WPOIGLOUP_V1"], before["WPOIGLOUP_V1"])
        self.assertEqual(after["TRACKS_V1"], before["TRACKS_V1"])
        _, pois = kml_pois(self.folder)
        names = {poi[1]: poi for poi in pois}
        self.assertEqual(names["Kispipa"][2], "Zigeunermusik\nseit 1950")
        self.assertIn("Ausgeblendet", names)
        self.assertNotIn("Gundel", names)
        self.assertNotIn("OMV Budapest", names)
        # Only the flag and the description moved: the rest of the record stays.
        old, new = before["WPOILABEL_V1"][shown.GetFID()], after["WPOILABEL_V1"][shown.GetFID()]
        self.assertEqual(old[:3], new[:3])
        self.assertEqual(len(old[3]), len(new[3]))
        self.assertEqual([i for i in range(len(old[3])) if old[3][i] != new[3][i]], [26])

    def test_move_and_regroup_change_only_those_fields(self):
        before = rows(self.db, "WPOILABEL_V1")
        dataset = gdal.OpenEx(self.db, gdal.OF_VECTOR | gdal.OF_UPDATE)
        layer = dataset.GetLayerByName("pois")
        feature = next(f for f in layer if f["name"] == "Gundel")
        feature.SetGeometry(ogr.CreateGeometryFromWkt("POINT (19.0402351 47.4979124)"))
        feature["group"] = "Tankstellen"
        self.assertEqual(layer.SetFeature(feature), 0)
        fid = feature.GetFID()
        del layer, dataset
        after = rows(self.db, "WPOILABEL_V1")
        self.assertEqual({k for k in before if before[k] != after[k]}, {fid})
        old, new = before[fid], after[fid]
        self.assertEqual((old[0], new[0]), (0, 1))  # F1 follows the group index
        self.assertEqual(old[1:3], new[1:3])  # F2 and HDR stay
        changed = [i for i in range(len(old[3])) if old[3][i] != new[3][i]]
        self.assertTrue(set(changed) <= set(range(21, 25)) | set(range(30, 38)), changed)
        _, pois = kml_pois(self.folder)
        self.assertIn(("Tankstellen", "Gundel", "Restaurant im Stadtwäldchen", "19.040235",
                       "47.497912"), pois)

    def test_update_of_a_database_that_cannot_be_written_fails_at_open(self):
        """Run by a user who may not write igo.db (the superuser, who may write
        anything, runs the script as nobody): a file without write permission
        GDAL itself does not open for update; a folder where the journal cannot
        be made fails with our error. Reading works as before."""
        script = (
            "from osgeo import gdal\n"
            "gdal.UseExceptions()\n"
            "try:\n"
            f"    gdal.OpenEx({self.db!r}, gdal.OF_VECTOR | gdal.OF_UPDATE)\n"
            "    print('opened for update')\n"
            "except RuntimeError as error:\n"
            "    print(error)\n"
            f"dataset = gdal.OpenEx({self.db!r}, gdal.OF_VECTOR)\n"
            "print(dataset.GetDriver().ShortName)\n")
        command = [sys.executable, "-c", script]
        if os.geteuid() == 0:
            command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
        journal = f"the folder of {self.db} must be writable for the journal {self.db}-journal"
        before = read(self.db)
        entries = sorted(os.listdir(self.folder))
        for file_mode, folder_mode, error in ((0o444, 0o777, None),
                                               (0o666, 0o555, journal + ": nothing was changed")):
            with self.subTest(file=oct(file_mode), folder=oct(folder_mode)):
                os.chmod(self.db, file_mode)
                os.chmod(self.folder, folder_mode)
                result = subprocess.run(command, capture_output=True, text=True)
                os.chmod(self.folder, 0o700)
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), 2, result.stdout)
                self.assertNotEqual(lines[0], "opened for update")
                if error is not None:
                    self.assertEqual(lines[0], error)
                self.assertEqual(lines[1], "IGO")
                self.assertEqual(read(self.db), before)
                self.assertEqual(sorted(os.listdir(self.folder)), entries)

    def test_killed_process_leaves_igo_db_as_it_was(self):
        before = all_rows(self.db)
        script = (
            "import os, signal\n"
            "from osgeo import gdal, ogr\n"
            f"dataset = gdal.OpenEx({self.db!r}, gdal.OF_VECTOR | gdal.OF_UPDATE)\n"
            "layer = dataset.GetLayerByName('pois')\n"
            "for feature in list(layer):\n"
            "    layer.DeleteFeature(feature.GetFID())\n"
            "feature = ogr.Feature(layer.GetLayerDefn())\n"
            "feature.SetGeometry(ogr.CreateGeometryFromWkt('POINT (1 2)'))\n"
            "layer.CreateFeature(feature)\n"
            "os.kill(os.getpid(), signal.SIGKILL)\n")
        result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
        self.assertEqual(result.returncode, -9, result.stderr)
        # The next connection rolls back what the killed one left in its journal.
        with sqlite3.connect(self.db) as connection:
            connection.execute("select count(*) from sqlite_master").fetchall()
        self.assertEqual(all_rows(self.db), before)

    def test_transactions_roll_back(self):
        before = read(self.db)
        dataset = gdal.OpenEx(self.db, gdal.OF_VECTOR | gdal.OF_UPDATE)
        layer = dataset.GetLayerByName("pois")
        count = layer.GetFeatureCount()
        dataset.StartTransaction()
        feature = ogr.Feature(layer.GetLayerDefn())
        feature["name"] = "Vorübergehend"
        feature["group"] = "Temporär"
        feature.SetGeometry(ogr.CreateGeometryFromWkt("POINT (10 10)"))
        layer.CreateFeature(feature)
        self.assertEqual(layer.GetFeatureCount(), count + 1)
        dataset.RollbackTransaction()
        self.assertEqual(layer.GetFeatureCount(), count)
        self.assertEqual(len(dataset.GetLayerByName("groups")), 5)
        dataset.FlushCache()
        self.assertEqual(read(self.db), before)
        # Outside a transaction a change waits for the close, or a flush.
        rows_before = len(rows(self.db, "WPOILABEL_V1"))
        layer.CreateFeature(feature)
        self.assertEqual(len(rows(self.db, "WPOILABEL_V1")), rows_before)
        dataset.FlushCache()
        self.assertEqual(len(rows(self.db, "WPOILABEL_V1")), rows_before + 1)
        layer.DeleteFeature(feature.GetFID())
        self.assertEqual(layer.SyncToDisk(), 0)
        self.assertEqual(len(rows(self.db, "WPOILABEL_V1")), rows_before)
        del layer, dataset

    def test_long_text_is_cut_with_a_warning(self):
        dataset = gdal.OpenEx(self.db, gdal.OF_VECTOR | gdal.OF_UPDATE)
        layer = dataset.GetLayerByName("pois")
        feature = ogr.Feature(layer.GetLayerDefn())
        feature["name"] = "x" * 300
        feature["group"] = "g" * 300
        feature.SetGeometry(ogr.CreateGeometryFromWkt("POINT (10 10)"))
        messages = []
        gdal.PushErrorHandler(lambda _, __, message: messages.append(message))
        try:
            layer.CreateFeature(feature)
            fid = feature.GetFID()
            layer.CreateFeature(feature)  # the same group, cut the same way
        finally:
            gdal.PopErrorHandler()
        self.assertTrue(any("name of a new POI \"xxx" in message and "longer than 254" in message
                            for message in messages), messages)
        self.assertEqual(layer.GetFeature(fid)["name"], "x" * 254)
        self.assertEqual(layer.GetFeature(fid)["group"], "g" * 254)
        self.assertEqual(len(dataset.GetLayerByName("groups")), 6)

    # Messages inside a GDAL host --------------------------------------------

    def assert_only_gdal_speaks(self, result, expected):
        """The host's stderr holds GDAL's own lines (`expected` among them) and
        not one line of igoconv's."""
        lines = result.stderr.splitlines()
        self.assertTrue(any(line.startswith(expected) for line in lines),
                        f"{expected!r} not in:\n{result.stderr}")
        self.assertEqual([line for line in lines if line.startswith("igoconv")], [],
                         result.stderr)
        self.assertEqual(result.stdout.count("igoconv"), 0, result.stdout)

    def test_ogr2ogr_append_warns_and_fails_through_gdal(self):
        # 1 + 130 * 2 UTF-16 units: the cut at 254 would split a surrogate pair.
        long_name = "x" + "🏰" * 130
        cases = [
            ("long.geojson", [(long_name, "", "Tankstellen", "POINT (1 2)")], True,
             "Warning 1: the name of a new POI \"x" + "🏰" * 14 + "...\" is longer than 254 "
             "UTF-16 units, cut"),
            ("line.geojson", [("Linie", "", None, "LINESTRING (1 1, 2 2)")], False,
             "ERROR 1: igo.db: the layer pois holds points only, and the feature's geometry "
             "is a LINESTRING"),
        ]
        for name, features, succeeds, expected in cases:
            with self.subTest(name):
                self.make_source(name, features)
                result = self.ogr2ogr("-update", "-append", "igo.db", name, "-nln", "pois",
                                      check=False)
                self.assertEqual(result.returncode == 0, succeeds, result.stderr)
                self.assert_only_gdal_speaks(result, expected)
        _, pois = kml_pois(self.folder)
        self.assertEqual([poi[1] for poi in pois if poi[1].startswith("x")],
                         ["x" + "🏰" * 126])

    def test_failed_write_is_a_gdal_error(self):
        # A file-size limit below igo.db's size: the first page written to the
        # journal fails, as on a full disk.
        self.make_source("stations.geojson", self.STATIONS[:1])
        before = read(self.db)

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))

        result = subprocess.run(
            ["ogr2ogr", "-update", "-append", "igo.db", "stations.geojson", "-nln", "pois"],
            cwd=self.folder, capture_output=True, text=True, preexec_fn=limit_file_size)
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(read(self.db), before)
        self.assertFalse(os.path.exists(self.db + "-journal"))
        self.assert_only_gdal_speaks(result, "ERROR 1: igo.db: cannot add the POI: ")
        # SQLite undid the whole transaction by itself; ogr2ogr's rollback of
        # its own is then done, not a second failure.
        self.assertNotIn("roll the transaction back", result.stderr)
        self.assertNotIn("no such savepoint", result.stderr)


class OtherFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="igo-gdal-")
        self.addCleanup(shutil.rmtree, self.folder)

    def test_sqlite_and_geopackage_keep_their_drivers(self):
        source = os.path.join(self.folder, "a.geojson")
        with open(source, "w") as out:
            out.write('{"type":"FeatureCollection","features":[{"type":"Feature",'
                      '"properties":{"n":1},"geometry":{"type":"Point","coordinates":[1,2]}}]}')
        for driver, name in (("SQLite", "plain.db"), ("GPKG", "a.gpkg"), ("SQLite", "a.sqlite")):
            run("ogr2ogr", "-f", driver, name, "a.geojson", cwd=self.folder)
            out = run("ogrinfo", "-ro", name, cwd=self.folder).stdout
            self.assertIn(f"using driver `{driver}' successful", out)

    def test_damaged_igo_db_gives_an_error_not_a_crash(self):
        db = os.path.join(self.folder, "igo.db")
        run(SAMPLE, db, cwd=self.folder)
        data = read(db)
        cases = {
            "garbage.db": bytes(data[:16]) + b"\xff" * (len(data) - 16),
            "cut.db": bytes(data[:len(data) // 2]),
            "pages.db": bytes(data[:1024 + 100]) + b"\x5a" * (len(data) - 1124),
            "empty.db": b"",
        }
        for name, content in cases.items():
            path = os.path.join(self.folder, name)
            with open(path, "wb") as out:
                out.write(content)
            result = run("ogrinfo", "-ro", "-al", name, cwd=self.folder, check=False)
            self.assertIn(result.returncode, (0, 1), f"{name}: {result.stderr}")
            self.assertNotIn("AddressSanitizer", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
