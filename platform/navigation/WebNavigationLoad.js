// Runs before the game in game.js: loads Detour's own WebAssembly module from beside the page and
// holds the game's start until it is ready, so the first level already finds its navigation.
// Without it the game still starts, and says that its AI movers have no mesh to walk.
Module['preRun'] = [].concat(Module['preRun'] || [], function() {
  addRunDependency('recast-navigation');
  import('./recast-navigation.wasm.js')
      .then(function(loaded) { return loaded.default(); })
      .then(function(recast) { Module.recastNavigation = recast; },
            function(error) { console.error('navigation: Detour did not load: ' + error); })
      .then(function() { removeRunDependency('recast-navigation'); });
});
