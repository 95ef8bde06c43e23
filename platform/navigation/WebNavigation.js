// The browser's navigation: the game's calls into Detour, which runs here as its own
// WebAssembly module (@recast-navigation/wasm, loaded before the game by WebNavigationLoad.js).
// Points cross as three floats in the game's heap; polygon references stay on this side.
mergeInto(LibraryManager.library, {
  $gameNav: {
    // The loaded module, the mesh, its query, the crowd and the filter everything uses.
    R: null, mesh: null, query: null, crowd: null, filter: null, tiles: [],
    vec: function(ptr) {
      return [HEAPF32[ptr >> 2], HEAPF32[(ptr >> 2) + 1], HEAPF32[(ptr >> 2) + 2]];
    },
    put: function(ptr, v) {
      HEAPF32[ptr >> 2] = v[0];
      HEAPF32[(ptr >> 2) + 1] = v[1];
      HEAPF32[(ptr >> 2) + 2] = v[2];
    },
    // The nearest polygon to p in the box of half sizes `half`: {ref, point} or null.
    nearest: function(p, half) {
      const R = gameNav.R;
      const ref = new R.UnsignedIntRef();
      const point = new R.Vec3();
      const over = new R.BoolRef();
      const status = gameNav.query.findNearestPoly(p, half, gameNav.filter, ref, point, over);
      const found = !gameNav.failed(status) && ref.value !== 0 ?
          {ref: ref.value, point: [point.x, point.y, point.z]} : null;
      R.destroy(ref); R.destroy(point); R.destroy(over);
      return found;
    },
    failed: function(status) {
      return gameNav.detour.statusFailed(status);
    },
    params: function(values, flags) {
      const p = new gameNav.R.dtCrowdAgentParams();
      const f = (i) => HEAPF32[(values >> 2) + i];
      p.radius = f(0); p.height = f(1); p.maxAcceleration = f(2); p.maxSpeed = f(3);
      p.collisionQueryRange = f(4); p.pathOptimizationRange = f(5); p.separationWeight = f(6);
      p.updateFlags = flags; p.obstacleAvoidanceType = 0; p.queryFilterType = 0;
      return p;
    },
    // The path's polygons from a to b as {polys, count, partial} or null.
    polys: function(a, b, maxPolys) {
      const R = gameNav.R;
      const path = new R.UnsignedIntArray();
      path.resize(maxPolys);
      const status = gameNav.query.findPath(a.ref, b.ref, a.point, b.point, gameNav.filter, path, maxPolys);
      const count = path.size;
      if (gameNav.failed(status) || count === 0) {
        R.destroy(path);
        return null;
      }
      return {path, count, partial: path.get(count - 1) !== b.ref};
    },
  },

  game_nav_available__deps: ['$gameNav'],
  game_nav_available: function() {
    return Module.recastNavigation ? 1 : 0;
  },

  game_nav_clear__deps: ['$gameNav'],
  game_nav_clear: function() {
    const R = gameNav.R;
    if (!R) return;
    // The wrappers' own destroy() frees Detour's objects; R.destroy frees the wrappers. Tiles
    // were added without handing their memory over, so they go last, after the mesh.
    if (gameNav.crowd) R.destroy(gameNav.crowd);
    if (gameNav.query) {
      gameNav.query.destroy();
      R.destroy(gameNav.query);
    }
    if (gameNav.mesh) {
      gameNav.mesh.destroy();
      R.destroy(gameNav.mesh);
    }
    for (const tile of gameNav.tiles) {
      tile.free();
      R.destroy(tile);
    }
    gameNav.crowd = gameNav.query = gameNav.mesh = null;
    gameNav.tiles = [];
  },

  // Sets up a tiled mesh from the baked tiles (one blob, sizes in a list) with its query and a
  // crowd. 0 on success; 1 the module is missing, 2 the mesh would not set up, 3 + i tile i did not fit.
  game_nav_load__deps: ['$gameNav', 'game_nav_clear'],
  game_nav_load: function(orig, tileWidth, tileHeight, maxTiles, maxPolys, blob, sizes, tileCount, maxNodes,
                          maxAgents, maxRadius) {
    const R = Module.recastNavigation;
    if (!R) return 1;
    _game_nav_clear();
    gameNav.R = R;
    gameNav.detour = gameNav.detour || new R.Detour();
    if (!gameNav.filter) {
      gameNav.filter = new R.dtQueryFilter();
      gameNav.filter.setIncludeFlags(0xffff);
      gameNav.filter.setExcludeFlags(0);
    }
    const params = new R.dtNavMeshParams();
    const o = gameNav.vec(orig);
    for (let i = 0; i < 3; ++i) params.set_orig(i, o[i]);
    params.tileWidth = tileWidth;
    params.tileHeight = tileHeight;
    params.maxTiles = maxTiles;
    params.maxPolys = maxPolys;
    gameNav.mesh = new R.NavMesh();
    const ok = gameNav.mesh.initTiled(params);
    R.destroy(params);
    if (!ok) {
      _game_nav_clear();
      return 2;
    }
    let at = blob;
    for (let t = 0; t < tileCount; ++t) {
      const size = HEAPU32[(sizes >> 2) + t];
      const data = new R.UnsignedCharArray();
      data.copy(HEAPU8.subarray(at, at + size), size);
      at += size;
      // The mesh reads the tile in place: it is freed with the mesh, not before.
      gameNav.tiles.push(data);
      const tileRef = new R.UnsignedIntRef();
      const status = gameNav.mesh.addTile(data, 0, 0, tileRef);
      R.destroy(tileRef);
      if (gameNav.failed(status)) {
        _game_nav_clear();
        return 3 + t;
      }
    }
    gameNav.query = new R.NavMeshQuery();
    if (gameNav.failed(gameNav.query.init(gameNav.mesh, maxNodes))) {
      _game_nav_clear();
      return 2;
    }
    gameNav.crowd = new R.dtCrowd();
    if (!gameNav.crowd.init(maxAgents, maxRadius, gameNav.mesh.getNavMesh())) {
      _game_nav_clear();
      return 2;
    }
    return 0;
  },

  game_nav_nearest__deps: ['$gameNav'],
  game_nav_nearest: function(p, half, out) {
    if (!gameNav.query) return 0;
    const hit = gameNav.nearest(gameNav.vec(p), gameNav.vec(half));
    if (!hit) return 0;
    gameNav.put(out, hit.point);
    return 1;
  },

  // The corners of the shortest path into out (three floats each), at most maxCorners; the
  // count, 0 for none. partial: the goal could not be reached and the path ends nearest it.
  game_nav_path__deps: ['$gameNav'],
  game_nav_path: function(from, to, half, maxPolys, out, maxCorners, partialOut) {
    if (!gameNav.query) return 0;
    const R = gameNav.R;
    const h = gameNav.vec(half);
    const a = gameNav.nearest(gameNav.vec(from), h);
    const b = gameNav.nearest(gameNav.vec(to), h);
    if (!a || !b) return 0;
    const found = gameNav.polys(a, b, maxPolys);
    if (!found) return 0;
    let end = b.point;
    if (found.partial) {
      // Cut short: the path ends at the point of its last polygon nearest the goal.
      const closest = new R.Vec3();
      const over = new R.BoolRef();
      const status = gameNav.query.closestPointOnPoly(found.path.get(found.count - 1), b.point, closest, over);
      end = [closest.x, closest.y, closest.z];
      R.destroy(closest); R.destroy(over);
      if (gameNav.failed(status)) {
        R.destroy(found.path);
        return 0;
      }
    }
    const points = new R.FloatArray();
    points.resize(maxCorners * 3);
    const flags = new R.UnsignedCharArray();
    flags.resize(maxCorners);
    const refs = new R.UnsignedIntArray();
    refs.resize(maxCorners);
    const count = new R.IntRef();
    const status = gameNav.query.findStraightPath(a.point, end, found.path, points, flags, refs, count, maxCorners, 0);
    const n = gameNav.failed(status) ? 0 : count.value;
    for (let i = 0; i < n * 3; ++i) HEAPF32[(out >> 2) + i] = points.get(i);
    HEAP32[partialOut >> 2] = found.partial ? 1 : 0;
    R.destroy(found.path); R.destroy(points); R.destroy(flags); R.destroy(refs); R.destroy(count);
    return n;
  },

  game_nav_agent_add__deps: ['$gameNav'],
  game_nav_agent_add: function(pos, values, flags) {
    if (!gameNav.crowd) return -1;
    const p = gameNav.params(values, flags);
    const index = gameNav.crowd.addAgent(gameNav.vec(pos), p);
    gameNav.R.destroy(p);
    return index;
  },

  game_nav_agent_remove__deps: ['$gameNav'],
  game_nav_agent_remove: function(index) {
    if (gameNav.crowd) gameNav.crowd.removeAgent(index);
  },

  game_nav_agent_params__deps: ['$gameNav'],
  game_nav_agent_params: function(index, values, flags) {
    if (!gameNav.crowd) return;
    const p = gameNav.params(values, flags);
    gameNav.crowd.updateAgentParameters(index, p);
    gameNav.R.destroy(p);
  },

  // Sends the agent to the mesh point nearest target. 0: no mesh point there; 1: sent;
  // 2: sent, but the goal cannot be reached and the agent goes as near as it can.
  game_nav_agent_target__deps: ['$gameNav'],
  game_nav_agent_target: function(index, target, half, maxPolys) {
    if (!gameNav.crowd) return 0;
    const h = gameNav.vec(half);
    const goal = gameNav.nearest(gameNav.vec(target), h);
    if (!goal) return 0;
    if (!gameNav.crowd.requestMoveTarget(index, goal.ref, goal.point)) return 0;
    const agent = gameNav.crowd.getAgent(index);
    const at = gameNav.nearest([agent.get_npos(0), agent.get_npos(1), agent.get_npos(2)], h);
    const found = at && gameNav.polys(at, goal, maxPolys);
    if (!found) return 1;
    gameNav.R.destroy(found.path);
    return found.partial ? 2 : 1;
  },

  game_nav_agent_velocity__deps: ['$gameNav'],
  game_nav_agent_velocity: function(index, velocity) {
    if (gameNav.crowd) gameNav.crowd.requestMoveVelocity(index, gameNav.vec(velocity));
  },

  game_nav_update__deps: ['$gameNav'],
  game_nav_update: function(dt) {
    if (gameNav.crowd) gameNav.crowd.update(dt, null);
  },

  // The agent after the crowd's step, into 16 floats: position, velocity, desired velocity,
  // where its corridor ends (3 each), the path left along it, its move request's state (one of
  // Detour's target states), and its radius and top speed.
  game_nav_agent_read__deps: ['$gameNav'],
  game_nav_agent_read: function(index, out) {
    if (!gameNav.crowd) return;
    const R = gameNav.R;
    const agent = gameNav.crowd.getAgent(index);
    const o = out >> 2;
    const pos = [agent.get_npos(0), agent.get_npos(1), agent.get_npos(2)];
    for (let i = 0; i < 3; ++i) {
      HEAPF32[o + i] = pos[i];
      HEAPF32[o + 3 + i] = agent.get_vel(i);
      HEAPF32[o + 6 + i] = agent.get_nvel(i);
    }
    // The corners the crowd steers by; past the last one, unless it is the end, lies the target.
    const n = agent.get_ncorners();
    let at = pos;
    let total = 0;
    let reachesEnd = false;
    for (let i = 0; i < n; ++i) {
      const c = [agent.get_cornerVerts(i * 3), agent.get_cornerVerts(i * 3 + 1), agent.get_cornerVerts(i * 3 + 2)];
      total += Math.hypot(c[0] - at[0], c[1] - at[1], c[2] - at[2]);
      at = c;
      if (i === n - 1 && (agent.get_cornerFlags(i) & R.DT_STRAIGHTPATH_END)) reachesEnd = true;
    }
    const end = reachesEnd ? at : [agent.get_targetPos(0), agent.get_targetPos(1), agent.get_targetPos(2)];
    if (!reachesEnd) total += Math.hypot(end[0] - at[0], end[1] - at[1], end[2] - at[2]);
    for (let i = 0; i < 3; ++i) HEAPF32[o + 9 + i] = end[i];
    HEAPF32[o + 12] = total;
    const state = agent.get_targetState();
    HEAPF32[o + 13] = state === R.DT_CROWDAGENT_TARGET_VALID ? 1 : state === R.DT_CROWDAGENT_TARGET_FAILED ? 2 : 0;
    const params = agent.get_params();
    HEAPF32[o + 14] = params.get_radius();
    HEAPF32[o + 15] = params.get_maxSpeed();
  },
});
